// The message light's decision and its two colours on RTS.
#pragma once

/// Any of the facts that make the light blink.
bool blink_reason();
int toggle_light();
int set_light_red();
int set_light_green();
