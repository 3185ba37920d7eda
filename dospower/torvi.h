// The DOS power program: switches the supply off, or restarts Windows when the mains is back.
#pragma once

/// The program's entry; its exit status.
int torvi_main(int argc, char* argv[]);
