// Compiled with the include roots of one layer's library and one header named at build time:
// a header of that layer or below is found, one of a higher layer or a sibling is not.
#include TVX_PROBE_HEADER

int tvxIncludeProbe();  // declared first, as the warnings ask of a function with linkage
int tvxIncludeProbe() { return 0; }
