// The menu VANTREL, the dialog ABOUT and the icon VANTREL.
#pragma once

#include "platform/resources.h"

constexpr int CM_ABOUT = 101;

const res::Table* vantrel_resources();
