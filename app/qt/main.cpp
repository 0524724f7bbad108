/*
 * Passes the command line to RunPagewick and returns its exit status.
 */
#include "app/qt/startup.h"

int main(int argc, char** argv) { return pagewick::RunPagewick(argc, argv); }
