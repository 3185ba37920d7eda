// Placeholder: the program's resources (being built).
#include "resources/vantrel_resources.h"

const res::Table* vantrel_resources() { return nullptr; }
