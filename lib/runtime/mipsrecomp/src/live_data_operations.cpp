// The live generator's data operations: the operation-table rows, multiply and divide, and the
// coprocessor moves. None is translated yet: each sets the failure flag, so a mod that needs one
// is reported as failing to recompile instead of running wrong code.
#include "live_generator_state.h"

namespace MipsRecomp {

void LiveGenerator::emit_binary_op(const BinaryOperation&, const InstructionFields&) { fail(); }
void LiveGenerator::emit_unary_op(const UnaryOperation&, const InstructionFields&) { fail(); }
void LiveGenerator::emit_store_op(const StoreOperation&, const InstructionFields&) { fail(); }
void LiveGenerator::emit_muldiv(InstrId, int, int) { fail(); }
void LiveGenerator::emit_cop0_status_read(int) { fail(); }
void LiveGenerator::emit_cop0_status_write(int) { fail(); }
void LiveGenerator::emit_fp_control_read(int) { fail(); }
void LiveGenerator::emit_fp_control_write(int) { fail(); }

}  // namespace MipsRecomp
