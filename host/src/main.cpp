/*
 * Process entry point; control passes to start_host, which never returns.
 */
#include "host/src/lib.h"

int main() { host::start_host(); }
