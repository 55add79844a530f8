/*
 * Starts the program with the game's boot entry and built-in digests.
 */
#include "boot/boot.h"
#include "program.h"
#include "variants.h"

int main(int argc, char** argv) {
    return morva::run_program(argc, argv, {game::GameBootEntry, morva::built_in_digests()});
}
