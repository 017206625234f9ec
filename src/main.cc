#include "session/door_flow.h"

int main(int argc, char** argv) { return RunDoor(argc, argv); }
