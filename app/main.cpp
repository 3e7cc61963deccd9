/*
 * Hands the process arguments to Program::Main and returns its result as the exit code.
 */
#include "program.h"

int main(int argc, char** argv)
{
    return velmor::Program::Main(argc, argv);
}
