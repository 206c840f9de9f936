// A component library that loads but makes no component: it lacks
// NQSCreateComponentInt.
extern "C" __attribute__((visibility("default"))) int NQSComponentLibraryVersion() { return 1; }
