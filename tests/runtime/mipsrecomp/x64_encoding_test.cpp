// Our x86-64 emitter's encodings read back by capstone's x86-64 disassembler: a table of
// instructions at the encoding's edges (REX bits, byte registers that need REX, rsp/r12 bases
// that need a SIB byte, rbp/r13 bases that need a displacement, 8- and 32-bit displacements and
// immediates, 64-bit immediates, rip-relative slots, jump forms) with the text each must show,
// and every register in every operand of the register and memory forms.
#include <gtest/gtest.h>

#include <functional>

#include "capstone_oracle.h"
#include "x64_harness.h"

namespace {

using namespace x64test;

// One table row: the text capstone must give back, and a callback that writes the matching
// instructions into an Emitter. The comparison is on the whole string, so operand order, spacing
// and the choice of hex or decimal must follow capstone's style exactly. A row lists several
// instructions when one emitter call expands to more than one, as setcc does with its movzx, or
// when a jump needs something to land on.
struct Encoded {
    const char* text;  // capstone's text, instructions separated by "; "
    // Called once with an emitter that holds nothing yet, so the first instruction is at offset 0
    // and a row's jump targets can be worked out from instruction lengths alone.
    std::function<void(Emitter&)> emit;
};

// capstone's text of every instruction in the bytes; "(undecoded)" where it stops short.
std::string capstone_text(const kit::CapstoneX86& cs, const std::vector<uint8_t>& bytes, uint64_t address = 0x1000) {
    std::string text;
    // Bytes covered by decoded instructions so far; compared with the input's length at the end.
    std::size_t decoded = 0;
    for (const auto& insn : cs.disassemble(bytes, address)) {
        // The separator goes in front of each instruction but the first, so a single instruction
        // reads without a trailing "; ".
        if (!text.empty()) text += "; ";
        text += insn.text;
        decoded += insn.size;
    }
    // Without this check a correct first instruction followed by stray bytes could still match its
    // expected text. Empty input passes it with 0 == 0 and gives an empty string.
    if (decoded != bytes.size()) text += " (undecoded)";
    return text;
}

// The table's jumps and calls are emitted at address 0x1000 with their labels bound there.
const Encoded encodings[] = {
    {"mov rax, rcx", [](Emitter& e) { e.mov(Width::b64, Reg::rax, Reg::rcx); }},
    {"mov r15, r8", [](Emitter& e) { e.mov(Width::b64, Reg::r15, Reg::r8); }},
    {"mov r8d, esp", [](Emitter& e) { e.mov(Width::b32, Reg::r8, Reg::rsp); }},
    {"mov eax, 0", [](Emitter& e) { e.mov_imm(Width::b64, Reg::rax, 0); }},
    {"mov r9d, 0xffffffff", [](Emitter& e) { e.mov_imm(Width::b64, Reg::r9, 0xFFFFFFFF); }},
    {"mov rdx, -0x80000000", [](Emitter& e) { e.mov_imm(Width::b64, Reg::rdx, 0xFFFFFFFF80000000); }},
    {"movabs r13, 0x100000000", [](Emitter& e) { e.mov_imm(Width::b64, Reg::r13, 0x100000000); }},
    {"movabs rax, 0x8000000000000000", [](Emitter& e) { e.mov_imm(Width::b64, Reg::rax, 0x8000000000000000); }},
    {"mov r12d, 0x80000000", [](Emitter& e) { e.mov_imm(Width::b32, Reg::r12, 0xFFFFFFFF80000000); }},
    // Bases: rsp and r12 need a SIB byte, rbp and r13 a displacement even when it is 0.
    {"mov rax, qword ptr [rsp]", [](Emitter& e) { e.load(Width::b64, Reg::rax, at(Reg::rsp)); }},
    {"mov rax, qword ptr [r12]", [](Emitter& e) { e.load(Width::b64, Reg::rax, at(Reg::r12)); }},
    {"mov rax, qword ptr [rbp]", [](Emitter& e) { e.load(Width::b64, Reg::rax, at(Reg::rbp)); }},
    {"mov rax, qword ptr [r13]", [](Emitter& e) { e.load(Width::b64, Reg::rax, at(Reg::r13)); }},
    {"mov r10, qword ptr [rsp + 0x7f]", [](Emitter& e) { e.load(Width::b64, Reg::r10, at(Reg::rsp, 127)); }},
    {"mov r10, qword ptr [r12 + 0x80]", [](Emitter& e) { e.load(Width::b64, Reg::r10, at(Reg::r12, 128)); }},
    {"mov r10, qword ptr [rbp - 0x80]", [](Emitter& e) { e.load(Width::b64, Reg::r10, at(Reg::rbp, -128)); }},
    {"mov r10, qword ptr [r13 - 0x81]", [](Emitter& e) { e.load(Width::b64, Reg::r10, at(Reg::r13, -129)); }},
    {"mov ecx, dword ptr [rbx + 0x7fffffff]", [](Emitter& e) { e.load(Width::b32, Reg::rcx, at(Reg::rbx, INT32_MAX)); }},
    {"mov ecx, dword ptr [rbx - 0x80000000]", [](Emitter& e) { e.load(Width::b32, Reg::rcx, at(Reg::rbx, INT32_MIN)); }},
    {"mov rax, qword ptr [rcx + r12*8]", [](Emitter& e) { e.load(Width::b64, Reg::rax, at(Reg::rcx, Reg::r12, 8)); }},
    {"mov rax, qword ptr [r13 + rbp*2]", [](Emitter& e) { e.load(Width::b64, Reg::rax, at(Reg::r13, Reg::rbp, 2)); }},
    {"mov rax, qword ptr [rsp + r15*4 + 0x10]", [](Emitter& e) { e.load(Width::b64, Reg::rax, at(Reg::rsp, Reg::r15, 4, 16)); }},
    {"mov rax, qword ptr [0x10]", [](Emitter& e) { e.load(Width::b64, Reg::rax, absolute(0x10)); }},
    {"mov qword ptr [0xffffffff80000000], r9", [](Emitter& e) { e.store(Width::b64, absolute(INT32_MIN), Reg::r9); }},
    // Byte registers 4 to 7 exist only with a REX prefix (without it they are ah, ch, dh, bh).
    {"mov byte ptr [rax], spl", [](Emitter& e) { e.store(Width::b8, at(Reg::rax), Reg::rsp); }},
    {"mov byte ptr [rax], bpl", [](Emitter& e) { e.store(Width::b8, at(Reg::rax), Reg::rbp); }},
    {"mov byte ptr [rax], sil", [](Emitter& e) { e.store(Width::b8, at(Reg::rax), Reg::rsi); }},
    {"mov byte ptr [rax], dil", [](Emitter& e) { e.store(Width::b8, at(Reg::rax), Reg::rdi); }},
    {"mov byte ptr [rax], bl", [](Emitter& e) { e.store(Width::b8, at(Reg::rax), Reg::rbx); }},
    {"mov byte ptr [r8], r15b", [](Emitter& e) { e.store(Width::b8, at(Reg::r8), Reg::r15); }},
    {"mov word ptr [rsi + 2], r11w", [](Emitter& e) { e.store(Width::b16, at(Reg::rsi, 2), Reg::r11); }},
    {"mov dword ptr [rdi], esi", [](Emitter& e) { e.store(Width::b32, at(Reg::rdi), Reg::rsi); }},
    {"mov byte ptr [rax], 0xfe", [](Emitter& e) { e.store_imm(Width::b8, at(Reg::rax), -2); }},
    {"mov word ptr [rax], 0x8001", [](Emitter& e) { e.store_imm(Width::b16, at(Reg::rax), 0x8001); }},
    {"mov dword ptr [r12], 0x80000000", [](Emitter& e) { e.store_imm(Width::b32, at(Reg::r12), INT32_MIN); }},
    {"mov qword ptr [r13], -0x81", [](Emitter& e) { e.store_imm(Width::b64, at(Reg::r13), -0x81); }},
    {"movsx rax, byte ptr [rbx]", [](Emitter& e) { e.load_sx(Width::b8, Reg::rax, at(Reg::rbx)); }},
    {"movsx r9, word ptr [rbx]", [](Emitter& e) { e.load_sx(Width::b16, Reg::r9, at(Reg::rbx)); }},
    {"movsxd rdi, dword ptr [rbp + 0x18]", [](Emitter& e) { e.load_sx(Width::b32, Reg::rdi, at(Reg::rbp, 24)); }},
    {"movzx eax, byte ptr [rbx]", [](Emitter& e) { e.load_zx(Width::b8, Reg::rax, at(Reg::rbx)); }},
    {"movzx r14d, word ptr [rbx]", [](Emitter& e) { e.load_zx(Width::b16, Reg::r14, at(Reg::rbx)); }},
    {"mov eax, dword ptr [rbx]", [](Emitter& e) { e.load_zx(Width::b32, Reg::rax, at(Reg::rbx)); }},
    {"movsx rax, sil", [](Emitter& e) { e.sx(Width::b8, Reg::rax, Reg::rsi); }},
    {"movsx r8, r9w", [](Emitter& e) { e.sx(Width::b16, Reg::r8, Reg::r9); }},
    {"movsxd rcx, ecx", [](Emitter& e) { e.sx(Width::b32, Reg::rcx, Reg::rcx); }},
    {"movzx eax, dil", [](Emitter& e) { e.zx(Width::b8, Reg::rax, Reg::rdi); }},
    {"movzx eax, bl", [](Emitter& e) { e.zx(Width::b8, Reg::rax, Reg::rbx); }},
    {"movzx r10d, r10w", [](Emitter& e) { e.zx(Width::b16, Reg::r10, Reg::r10); }},
    {"lea rdi, [rbx - 0x80000000]", [](Emitter& e) { e.lea(Reg::rdi, at(Reg::rbx, INT32_MIN)); }},
    // Immediates: 8-bit forms up to their sign boundary, 32-bit beyond.
    {"add rax, 0x7f", [](Emitter& e) { e.alu_imm(Alu::add, Width::b64, Reg::rax, 127); }},
    {"add rax, 0x80", [](Emitter& e) { e.alu_imm(Alu::add, Width::b64, Reg::rax, 128); }},
    {"sub rbx, -0x80", [](Emitter& e) { e.alu_imm(Alu::sub, Width::b64, Reg::rbx, -128); }},
    {"sub rbx, -0x81", [](Emitter& e) { e.alu_imm(Alu::sub, Width::b64, Reg::rbx, -129); }},
    {"sub rbx, -0x80000000", [](Emitter& e) { e.alu_imm(Alu::sub, Width::b64, Reg::rbx, INT32_MIN); }},
    {"and r11d, 0x7fffffff", [](Emitter& e) { e.alu_imm(Alu::and_, Width::b32, Reg::r11, INT32_MAX); }},
    {"cmp rax, 5", [](Emitter& e) { e.cmp_imm(Width::b64, Reg::rax, 5); }},
    {"xor r12, r13", [](Emitter& e) { e.alu(Alu::xor_, Width::b64, Reg::r12, Reg::r13); }},
    {"or esi, r9d", [](Emitter& e) { e.alu(Alu::or_, Width::b32, Reg::rsi, Reg::r9); }},
    {"cmp r8, rcx", [](Emitter& e) { e.cmp(Width::b64, Reg::r8, Reg::rcx); }},
    {"ror rax, 2", [](Emitter& e) { e.shift_imm(Shift::ror, Width::b64, Reg::rax, 2); }},
    {"rol r14, 0x20", [](Emitter& e) { e.shift_imm(Shift::rol, Width::b64, Reg::r14, 32); }},
    {"sar edx, 0x1f", [](Emitter& e) { e.shift_imm(Shift::sar, Width::b32, Reg::rdx, 31); }},
    {"shr r15, cl", [](Emitter& e) { e.shift_cl(Shift::shr, Width::b64, Reg::r15); }},
    {"shl ebp, cl", [](Emitter& e) { e.shift_cl(Shift::shl, Width::b32, Reg::rbp); }},
    {"mul r9", [](Emitter& e) { e.mul_wide(false, Reg::r9); }},
    {"imul rcx", [](Emitter& e) { e.mul_wide(true, Reg::rcx); }},
    {"cqo; idiv r12", [](Emitter& e) {
         // cqo spreads the sign of rax into rdx, because idiv divides the 128-bit pair rdx:rax.
         // The emitter's div does not add it by itself, as the unsigned rows show with a lone div.
         e.cqo();
         e.div(true, Width::b64, Reg::r12);
     }},
    {"div rbx", [](Emitter& e) { e.div(false, Width::b64, Reg::rbx); }},
    {"div r10d", [](Emitter& e) { e.div(false, Width::b32, Reg::r10); }},
    {"setb sil; movzx esi, sil", [](Emitter& e) { e.setcc(Cond::below, Reg::rsi); }},
    {"setg r8b; movzx r8d, r8b", [](Emitter& e) { e.setcc(Cond::greater, Reg::r8); }},
    {"setnp al; movzx eax, al", [](Emitter& e) { e.setcc(Cond::not_parity, Reg::rax); }},
    {"cmovae rax, r13", [](Emitter& e) { e.cmov(Cond::above_equal, Width::b64, Reg::rax, Reg::r13); }},
    {"cmovle r9d, edx", [](Emitter& e) { e.cmov(Cond::less_equal, Width::b32, Reg::r9, Reg::rdx); }},
    // Floating point.
    {"movss xmm0, dword ptr [rbp + 8]", [](Emitter& e) { e.fload(false, Xmm::xmm0, at(Reg::rbp, 8)); }},
    {"movsd xmm15, qword ptr [r12 + 0x100]", [](Emitter& e) { e.fload(true, Xmm::xmm15, at(Reg::r12, 256)); }},
    {"movss dword ptr [rsp], xmm8", [](Emitter& e) { e.fstore(false, at(Reg::rsp), Xmm::xmm8); }},
    {"movsd qword ptr [r13 + rax*8], xmm1", [](Emitter& e) { e.fstore(true, at(Reg::r13, Reg::rax, 8), Xmm::xmm1); }},
    {"movaps xmm9, xmm2", [](Emitter& e) { e.fmov(Xmm::xmm9, Xmm::xmm2); }},
    {"movd xmm0, eax", [](Emitter& e) { e.to_xmm(Width::b32, Xmm::xmm0, Reg::rax); }},
    {"movq xmm12, r11", [](Emitter& e) { e.to_xmm(Width::b64, Xmm::xmm12, Reg::r11); }},
    {"movd r8d, xmm3", [](Emitter& e) { e.from_xmm(Width::b32, Reg::r8, Xmm::xmm3); }},
    {"movq rax, xmm10", [](Emitter& e) { e.from_xmm(Width::b64, Reg::rax, Xmm::xmm10); }},
    {"addss xmm0, xmm1", [](Emitter& e) { e.fop(FloatOp::add, false, Xmm::xmm0, Xmm::xmm1); }},
    {"subsd xmm8, xmm15", [](Emitter& e) { e.fop(FloatOp::sub, true, Xmm::xmm8, Xmm::xmm15); }},
    {"mulss xmm3, xmm11", [](Emitter& e) { e.fop(FloatOp::mul, false, Xmm::xmm3, Xmm::xmm11); }},
    {"divsd xmm14, xmm4", [](Emitter& e) { e.fop(FloatOp::div, true, Xmm::xmm14, Xmm::xmm4); }},
    {"cvtss2sd xmm1, xmm9", [](Emitter& e) { e.float_to_double(Xmm::xmm1, Xmm::xmm9); }},
    {"cvtsd2ss xmm10, xmm0", [](Emitter& e) { e.double_to_float(Xmm::xmm10, Xmm::xmm0); }},
    {"cvtsi2ss xmm2, r9d", [](Emitter& e) { e.int_to_float(false, Width::b32, Xmm::xmm2, Reg::r9); }},
    {"cvtsi2sd xmm13, rdx", [](Emitter& e) { e.int_to_float(true, Width::b64, Xmm::xmm13, Reg::rdx); }},
    {"cvttss2si eax, xmm8", [](Emitter& e) { e.float_to_int(false, Width::b32, Reg::rax, Xmm::xmm8); }},
    {"cvttsd2si r15, xmm1", [](Emitter& e) { e.float_to_int(true, Width::b64, Reg::r15, Xmm::xmm1); }},
    {"movd eax, xmm5; btc eax, 0x1f; movd xmm5, eax", [](Emitter& e) { e.fneg(false, Xmm::xmm5, Reg::rax); }},
    {"movq r11, xmm5; btr r11, 0x3f; movq xmm5, r11", [](Emitter& e) { e.fabs(true, Xmm::xmm5, Reg::r11); }},
    {"ucomiss xmm0, xmm12", [](Emitter& e) { e.fcompare(false, Xmm::xmm0, Xmm::xmm12); }},
    {"ucomisd xmm11, xmm1", [](Emitter& e) { e.fcompare(true, Xmm::xmm11, Xmm::xmm1); }},
    // Control flow at 0x1000.
    {"jmp 0x1000", [](Emitter& e) {
         // Bound before anything is emitted, so the label is at offset 0 and the jump targets its
         // own address, 0x1000. The text shows only the target, so this row does not tell an 8-bit
         // displacement from a 32-bit one.
         const Label l = e.new_label();
         e.bind(l);
         e.jmp(l);
     }},
    {"jne 0x1000", [](Emitter& e) {
         // As with the jmp above, the target is the jump itself; here the condition must also
         // survive, not_equal reading back as jne.
         const Label l = e.new_label();
         e.bind(l);
         e.jcc(Cond::not_equal, l);
     }},
    {"je 0x1006; ret", [](Emitter& e) {  // forward: the 32-bit form
         // The target is unknown when the jump is written, so the length shows in the text: two
         // opcode bytes and a 32-bit displacement make 6 bytes, which puts the label at 0x1006. An
         // 8-bit form would take 2 bytes and read je 0x1002.
         const Label l = e.new_label();
         e.jcc(Cond::equal, l);
         e.bind(l);
         e.ret();
     }},
    {"jmp 0x1005; ret", [](Emitter& e) {
         // A forward jmp has one opcode byte and a 32-bit displacement, 5 bytes in all, hence
         // 0x1005 where the conditional form gives 0x1006.
         const Label l = e.new_label();
         e.jmp(l);
         e.bind(l);
         e.ret();
     }},
    {"call 0x1005; ret", [](Emitter& e) {
         // A near call is also 5 bytes long. The label is the address right after it, so the
         // stored displacement is 0, and the ret gives the target an instruction of its own.
         const Label l = e.new_label();
         e.call(l);
         e.bind(l);
         e.ret();
     }},
    {"call qword ptr [rip + 0xffa]", [](Emitter& e) { e.call_patchable(); }},  // the slot at the next page
    {"movabs rax, 0x123456789a; call rax", [](Emitter& e) { e.call_absolute(reinterpret_cast<const void*>(0x123456789A), Reg::rax); }},
    {"movabs r11, 0x123456789a; jmp r11", [](Emitter& e) { e.jump_absolute(reinterpret_cast<const void*>(0x123456789A), Reg::r11); }},
    {"call r8", [](Emitter& e) { e.call_reg(Reg::r8); }},
    {"jmp rdx", [](Emitter& e) { e.jmp_reg(Reg::rdx); }},
    {"jmp qword ptr [rcx + rax*8]", [](Emitter& e) { e.jmp_mem(at(Reg::rcx, Reg::rax, 8)); }},
    {"jmp qword ptr [r13 + r12*8]", [](Emitter& e) { e.jmp_mem(at(Reg::r13, Reg::r12, 8)); }},
    {"push r12; push rbx; pop r15; pop rbp; ret", [](Emitter& e) {
         // Registers with and without a REX prefix alternate: r12 and r15 need one, rbx and rbp do
         // not. A prefix left out or carried over would change a name, r12 turning into rsp for
         // example.
         e.push(Reg::r12);
         e.push(Reg::rbx);
         e.pop(Reg::r15);
         e.pop(Reg::rbp);
         e.ret();
     }},
};

// Takes each row through the full path: emit, generate into a CodeBlock, copy the code out,
// disassemble. The bytes are read as if they stood at 0x1000, not at the block's real address;
// relative targets come out the same on each run because they depend only on distances within the
// block. For the patchable call, 6 bytes of instruction plus 0xffa give 0x1000, so its slot lies
// exactly one page after the start.
TEST(X64EncodingTest, TableOfEncodingsReadsBackInCapstone) {
    kit::CapstoneX86 cs;
    for (const Encoded& c : encodings) {
        // A new emitter per row keeps labels, offsets and a failed state from leaking into the
        // next one.
        Emitter e;
        c.emit(e);
        // Jumps and slots are filled by generation: read the generated code.
        CodeBlock block;
        // Stops the whole table at the first row that cannot be generated, since there would be no
        // code to read; a mere text mismatch below lets the remaining rows run.
        ASSERT_TRUE(e.generate(block)) << c.text;
        // The copy must end with the last instruction. Slot data or padding taken along would be
        // decoded as further instructions, or leave the text marked as undecoded.
        const std::vector<uint8_t> bytes(block.code(), block.code() + block.code_size());
        EXPECT_EQ(capstone_text(cs, bytes), c.text);
    }
}

// The text capstone gives a displacement or small immediate: decimal below 10, else hex.
std::string number_text(int64_t v) {
    // The magnitude is kept unsigned and the sign is added at the end. Callers pass values that
    // come from 32-bit displacements, so negating one in 64 bits cannot overflow.
    const uint64_t magnitude = v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
    char buf[32];
    // So 9 prints as "9" and 0x44 as "0x44". The cast matches the ll in the format, as uint64_t
    // may be a plain unsigned long.
    std::snprintf(buf, sizeof buf, magnitude < 10 ? "%llu" : "0x%llx", static_cast<unsigned long long>(magnitude));
    return (v < 0 ? "-" : "") + std::string(buf);
}

// Builds the operand in capstone's order: size, base, index with its scale, displacement. The
// operand must have a base register; index and scale are read only for the base_index kind. A
// "word" operand at(r13, rax, 4, 0x44) gives "word ptr [r13 + rax*4 + 0x44]".
std::string memory_text(const char* size, const Mem& m) {
    std::string s = std::string(size) + " ptr [" + name64(m.base);
    if (m.kind == Mem::Kind::base_index) {
        s += std::string(" + ") + name64(m.index);
        // Capstone leaves a scale of 1 out, so the index then stands alone.
        if (m.scale != 1) s += "*" + std::to_string(m.scale);
    }
    // The sign becomes the separator and only the magnitude goes to number_text. Widening before
    // the negation matters for INT32_MIN, whose magnitude does not fit in 32 bits: it gives " -
    // 0x80000000". A zero displacement is not printed, even for rbp and r13, whose encoding still
    // carries one.
    if (m.disp != 0) s += (m.disp < 0 ? " - " : " + ") + number_text(m.disp < 0 ? -int64_t{m.disp} : m.disp);
    return s + "]";
}

// Sweeps registers through the operand positions, building the expected text from the register
// names instead of listing it. Nothing is executed, so rsp may be overwritten and addresses need
// not be valid.
TEST(X64EncodingTest, EveryRegisterInEveryOperandReadsBack) {
    kit::CapstoneX86 cs;
    const auto check = [&](const std::string& expected, const std::function<void(Emitter&)>& emit) {
        Emitter e;
        emit(e);
        // Reads the emitter's bytes directly, without generating: no form checked here uses a
        // label or a slot, so nothing is left to fill in.
        EXPECT_EQ(capstone_text(cs, e.bytes()), expected);
    };
    for (Reg d : all_regs) {
        for (Reg s : all_regs) {
            // The two registers sit in different fields with their own REX bits. Swapped fields
            // show up whenever d and s differ: r8 and rax would read "mov rax, r8".
            check(std::string("mov ") + name64(d) + ", " + name64(s), [&](Emitter& e) { e.mov(Width::b64, d, s); });
            // A 32-bit form: a REX.W bit set by mistake would turn both names into their 64-bit
            // ones.
            check(std::string("sub ") + name32(d) + ", " + name32(s), [&](Emitter& e) { e.alu(Alu::sub, Width::b32, d, s); });
            check(std::string("cmovne ") + name64(d) + ", " + name64(s),
                  [&](Emitter& e) { e.cmov(Cond::not_equal, Width::b64, d, s); });
            // The 64-bit destination forces a REX prefix here, so spl, bpl, sil and dil come out
            // right without a special case; the byte stores below do need one.
            check(std::string("movsx ") + name64(d) + ", " + name8(s), [&](Emitter& e) { e.sx(Width::b8, d, s); });
            check(std::string("movzx ") + name32(d) + ", " + name16(s), [&](Emitter& e) { e.zx(Width::b16, d, s); });
            check(std::string("movsxd ") + name64(d) + ", " + name32(s), [&](Emitter& e) { e.sx(Width::b32, d, s); });
            // Memory: each register as base with 8- and 32-bit displacements, each but rsp as index.
            for (int32_t disp : {0, 9, -128, 0x80, INT32_MIN}) {
                // The displacements straddle the limits: -128 is the lowest that fits 8 bits and
                // 0x80 the first that does not, while 9 is the largest that capstone prints in
                // decimal.
                check(std::string("mov ") + name64(d) + ", " + memory_text("qword", at(s, disp)),
                      [&](Emitter& e) { e.load(Width::b64, d, at(s, disp)); });
                // Here the byte register alone may call for the prefix: with d = rsi and s = rax
                // no other REX bit is set, and without the bare prefix sil would read back as dh.
                check(std::string("mov ") + memory_text("byte", at(s, disp)) + ", " + name8(d),
                      [&](Emitter& e) { e.store(Width::b8, at(s, disp), d); });
            }
            // Index number 4 without its REX bit means "no index" in the SIB byte, so rsp cannot
            // be one. r12 has the same low three bits but sets that bit, and stays in the sweep.
            if (d != Reg::rsp) {
                // s is both base and stored register, so an extended s needs two REX bits at once
                // and an extended d a third. The 16-bit operand prefix must also come before the
                // REX byte.
                check(std::string("mov ") + memory_text("word", at(s, d, 4, 0x44)) + ", " + name16(s),
                      [&](Emitter& e) { e.store(Width::b16, at(s, d, 4, 0x44), s); });
                // lea's operand has no size in capstone's text. With an empty size memory_text
                // begins with " ptr ", five characters, and substr(5) leaves the part from the
                // bracket on.
                check(std::string("lea ") + name64(s) + ", " + memory_text("", at(s, d, 2)).substr(5),
                      [&](Emitter& e) { e.lea(s, at(s, d, 2)); });
            }
        }
        // The set instruction writes only the low byte, so the emitter follows it with a movzx
        // that clears the rest. For rsi the pair reads "setl sil; movzx esi, sil".
        check(std::string("set") + "l " + name8(d) + "; movzx " + name32(d) + ", " + name8(d),
              [&](Emitter& e) { e.setcc(Cond::less, d); });
        // In this and the next two forms the only encoded register is the operand; the other ModRM
        // register field selects the operation, so a wrong digit there would change the mnemonic.
        check(std::string("sar ") + name64(d) + ", cl", [&](Emitter& e) { e.shift_cl(Shift::sar, Width::b64, d); });
        check(std::string("imul ") + name64(d), [&](Emitter& e) { e.mul_wide(true, d); });
        check(std::string("div ") + name32(d), [&](Emitter& e) { e.div(false, Width::b32, d); });
        // push and pop keep the register's low three bits in the opcode itself, with a REX bit for
        // r8 and up: push r12 is 41 54, and without the 41 it would be push rsp.
        check(std::string("push ") + name64(d) + "; pop " + name64(d), [&](Emitter& e) {
            e.push(d);
            e.pop(d);
        });
        // Both share one opcode and differ only in a ModRM digit, so reading them side by side
        // tells them apart.
        check(std::string("call ") + name64(d) + "; jmp " + name64(d), [&](Emitter& e) {
            e.call_reg(d);
            e.jmp_reg(d);
        });
        for (int x = 0; x < 16; x++) {
            // The xmm register takes the ModRM register field and the general one the r/m field;
            // the conversion below has them the other way round, so between them both kinds are
            // tried in both places.
            check("movq " + xmm_name(xmm(x)) + ", " + name64(d), [&](Emitter& e) { e.to_xmm(Width::b64, xmm(x), d); });
            check(std::string("cvttsd2si ") + name32(d) + ", " + xmm_name(xmm(x)),
                  [&](Emitter& e) { e.float_to_int(true, Width::b32, d, xmm(x)); });
            // A displacement of -8 fits 8 bits and prints in decimal, as in "movss xmm3, dword ptr
            // [r12 - 8]"; rsp and r12 as bases add the SIB byte.
            check("movss " + xmm_name(xmm(x)) + ", " + memory_text("dword", at(d, -8)),
                  [&](Emitter& e) { e.fload(false, xmm(x), at(d, -8)); });
        }
    }
    // All 256 pairs, a register with itself included. For xmm8 and up the REX byte must stand
    // between the F2 prefix and the opcode; placed before F2 it would be ignored and the lower
    // register named.
    for (int a = 0; a < 16; a++)
        for (int b = 0; b < 16; b++)
            check("mulsd " + xmm_name(xmm(a)) + ", " + xmm_name(xmm(b)),
                  [&](Emitter& e) { e.fop(FloatOp::mul, true, xmm(a), xmm(b)); });
}

}  // namespace
