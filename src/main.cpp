// Pelu Pet Player: takes no arguments and reads no settings of its own.
#include "app/startup.hpp"

int main() { return pelu::app::run_application(); }
