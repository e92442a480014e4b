// KISSREC: records passes live from a TNC, one capture per pass.
#include "recorder/kissrec.h"

int main(int argc, char** argv) { return recorder::kissrecMain(argc, argv); }
