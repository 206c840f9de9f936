// A library for the loading tests, loaded as "valtortestmod.dll".
extern "C" __attribute__((visibility("default"))) int ValtorTestModuleAnswer() { return 42; }
