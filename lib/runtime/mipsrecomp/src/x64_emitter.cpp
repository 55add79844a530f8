// Our x86-64 emitter: instruction encoding (REX, ModRM, SIB, displacements, immediates),
// labels with their fixups, and generation into sealed code blocks.
#include "mipsrecomp/x64_emitter.h"

#include <cstring>
#include <utility>

#include "platform/code_memory.h"

namespace MipsRecomp::x64 {
namespace {

// Marks a label without a position yet. label_offset() also returns it for an invalid label, so
// callers must compare before using the result.
constexpr uint32_t unbound = UINT32_MAX;

// The register number as the CPU encodes it: the low three bits go into ModRM, SIB or the opcode,
// and bit 3 goes into REX.
uint8_t code_of(Reg r) { return static_cast<uint8_t>(r); }
uint8_t code_of(Xmm r) { return static_cast<uint8_t>(r); }
bool fits_int8(int64_t v) { return v >= -128 && v <= 127; }
bool fits_int32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The mandatory prefix of a scalar single (F3) or double (F2) instruction.
uint8_t scalar_prefix(bool dbl) { return dbl ? 0xF2 : 0xF3; }

}  // namespace

// --- Code blocks ------------------------------------------------------------------------------

CodeBlock::~CodeBlock() { release(); }

// The assignment first calls release() on this new object, so the members must already hold their
// empty defaults: a null base and zero sizes.
CodeBlock::CodeBlock(CodeBlock&& other) noexcept { *this = std::move(other); }

CodeBlock& CodeBlock::operator=(CodeBlock&& other) noexcept {
    // Without this test, a self-move would free the mapping and then take over the freed pointer.
    if (this != &other) {
        release();
        base_ = other.base_;
        code_size_ = other.code_size_;
        data_offset_ = other.data_offset_;
        mapped_size_ = other.mapped_size_;
        // Ownership has moved. If the source kept its pointer, both destructors would free the
        // same mapping.
        other.base_ = nullptr;
        other.code_size_ = other.data_offset_ = other.mapped_size_ = 0;
    }
    return *this;
}

void CodeBlock::release() {
    // Also reached with a null base and size 0, from an empty or moved-from block; free_code_block
    // has to accept that.
    platform::free_code_block(base_, mapped_size_);
    base_ = nullptr;
    code_size_ = data_offset_ = mapped_size_ = 0;
}

// --- Encoding ---------------------------------------------------------------------------------

void Emitter::put32(uint32_t v) {
    for (int i = 0; i < 4; i++) put(static_cast<uint8_t>(v >> (8 * i)));
}

// Every ModRM instruction goes through here. `reg` is either a register or the opcode extension
// (the /digit of the manuals), and `rm` is a register or a memory operand. An operand that cannot
// be encoded sets failed_ before any byte is written, and generate() then refuses the whole
// buffer.
void Emitter::encode(uint8_t prefix, bool w, std::initializer_list<uint8_t> opcode, uint8_t reg, const Rm& rm,
                     bool reg_is_byte, bool rm_is_byte, int imm_size, uint64_t imm) {
    // REX: 0100WRXB. A byte register spl, bpl, sil or dil exists only with a REX prefix (without
    // one the same numbers are ah, ch, dh, bh).
    uint8_t rex = 0x40 | (w ? 0x08 : 0) | (((reg >> 3) & 1) << 2);
    // Storing sil to [rax] gives 40 88 30. Without the 40, the bytes 88 30 would store dh.
    bool need_rex = reg_is_byte && reg >= 4 && reg < 8;
    uint8_t scale_bits = 0;
    if (rm.memory) {
        const Mem& mem = rm.mem;
        if (mem.kind != Mem::Kind::absolute) rex |= (code_of(mem.base) >> 3) & 1;
        if (mem.kind == Mem::Kind::base_index) {
            // Index 100 without REX.X means "no index": rsp can never be one.
            if (mem.index == Reg::rsp) {
                failed_ = true;
                return;
            }
            // SIB holds the scale as a power of two in two bits, so 8 becomes 3 and a factor such
            // as 3 has no encoding.
            switch (mem.scale) {
                case 1: scale_bits = 0; break;
                case 2: scale_bits = 1; break;
                case 4: scale_bits = 2; break;
                case 8: scale_bits = 3; break;
                default: failed_ = true; return;
            }
            // REX.X is what makes r12 usable as an index: its low bits are 100 like those of rsp,
            // but the extra bit tells them apart.
            rex |= ((code_of(mem.index) >> 3) & 1) << 1;
        }
    } else {
        rex |= (rm.reg >> 3) & 1;
        need_rex = need_rex || (rm_is_byte && rm.reg >= 4 && rm.reg < 8);
    }
    // A 66, F2 or F3 prefix has to come before REX. The CPU ignores a REX byte that does not
    // directly precede the opcode.
    if (prefix != 0) put(prefix);
    // A bare 0x40 changes nothing except which byte registers are meant, so it is written only
    // when one of those is used.
    if (rex != 0x40 || need_rex) put(rex);
    for (uint8_t b : opcode) put(b);

    const uint8_t reg_bits = static_cast<uint8_t>((reg & 7) << 3);
    if (!rm.memory) {
        put(0xC0 | reg_bits | (rm.reg & 7));
    } else if (rm.mem.kind == Mem::Kind::absolute) {
        // ModRM r/m 100 with SIB base 101 and index 100 under mod 00: a 32-bit address alone.
        put(0x04 | reg_bits);
        put(0x25);
        // The CPU sign-extends these 32 bits, so only the lowest and the highest 2 GB of the
        // address space can be reached this way.
        put32(static_cast<uint32_t>(rm.mem.disp));
    } else {
        // Two traces for a 64-bit load into rax: [rbp] has base 5 and so gets mod 1 with a zero
        // displacement, 48 8B 45 00. [r12 + 8] has base 4 and needs a SIB byte without an index,
        // 49 8B 44 24 08.
        const Mem& mem = rm.mem;
        const uint8_t base = code_of(mem.base) & 7;
        // mod 00 with base 101 (rbp, r13) means "no base" or rip-relative: those bases always
        // carry a displacement, 0 if need be.
        const uint8_t mod = (mem.disp == 0 && base != 5) ? 0 : fits_int8(mem.disp) ? 1 : 2;
        // Base 100 (rsp, r12) in ModRM means "a SIB byte follows".
        if (mem.kind == Mem::Kind::base_index || base == 4) {
            const uint8_t index = mem.kind == Mem::Kind::base_index ? (code_of(mem.index) & 7) : 4;
            put(static_cast<uint8_t>(mod << 6) | reg_bits | 4);
            put(static_cast<uint8_t>(scale_bits << 6) | static_cast<uint8_t>(index << 3) | base);
        } else {
            put(static_cast<uint8_t>(mod << 6) | reg_bits | base);
        }
        if (mod == 1) put(static_cast<uint8_t>(mem.disp));
        if (mod == 2) put32(static_cast<uint32_t>(mem.disp));
    }
    for (int i = 0; i < imm_size; i++) put(static_cast<uint8_t>(imm >> (8 * i)));
}

// For instructions that carry the register in the low bits of the opcode and have no ModRM byte.
// The register's high bit therefore goes into REX.B, not REX.R as in encode().
void Emitter::rex_short(bool w, uint8_t reg) {
    const uint8_t rex = 0x40 | (w ? 0x08 : 0) | ((reg >> 3) & 1);
    if (rex != 0x40) put(rex);
}

// --- Integer moves ----------------------------------------------------------------------------

void Emitter::mov(Width w, Reg dst, Reg src) {
    // Any width other than b64 uses the 32-bit form, which clears the upper half of dst.
    encode(0, w == Width::b64, {0x89}, code_of(src), r(dst), false, false);
}

// Picks the shortest of three forms. 5 takes five bytes (B8 + imm32); 0xFFFFFFFFFFFFFFFF is -1 and
// takes seven as a sign-extended imm32; 0x123456789 fits neither and takes ten with a full imm64.
// For r8 to r15 the first form needs a REX byte more. None of them changes the flags.
void Emitter::mov_imm(Width w, Reg dst, uint64_t value) {
    if (w == Width::b64 && value > UINT32_MAX) {
        if (fits_int32(static_cast<int64_t>(value))) {
            encode(0, true, {0xC7}, 0, r(dst), false, false, 4, value);  // sign-extended imm32
        } else {
            rex_short(true, code_of(dst));
            put(0xB8 | (code_of(dst) & 7));
            for (int i = 0; i < 8; i++) put(static_cast<uint8_t>(value >> (8 * i)));
        }
        return;
    }
    // mov r32, imm32 clears the upper half: the form for every value below 2^32.
    rex_short(false, code_of(dst));
    put(0xB8 | (code_of(dst) & 7));
    put32(static_cast<uint32_t>(value));
}

// Reads eight bytes for b64 and four for any other width. Narrow values need load_sx or load_zx.
void Emitter::load(Width w, Reg dst, const Mem& src) {
    encode(0, w == Width::b64, {0x8B}, code_of(dst), m(src), false, false);
}

void Emitter::store(Width w, const Mem& dst, Reg src) {
    switch (w) {
        // Marked as a byte register so that spl, bpl, sil and dil get their REX prefix.
        case Width::b8: encode(0, false, {0x88}, code_of(src), m(dst), true, false); break;
        case Width::b16: encode(0x66, false, {0x89}, code_of(src), m(dst), false, false); break;
        case Width::b32: encode(0, false, {0x89}, code_of(src), m(dst), false, false); break;
        case Width::b64: encode(0, true, {0x89}, code_of(src), m(dst), false, false); break;
    }
}

void Emitter::store_imm(Width w, const Mem& dst, int32_t value) {
    const uint64_t v = static_cast<uint32_t>(value);
    switch (w) {
        case Width::b8: encode(0, false, {0xC6}, 0, m(dst), false, false, 1, v); break;
        case Width::b16: encode(0x66, false, {0xC7}, 0, m(dst), false, false, 2, v); break;
        case Width::b32: encode(0, false, {0xC7}, 0, m(dst), false, false, 4, v); break;
        // x86 has no store with a 64-bit immediate: the CPU sign-extends these four bytes. A value
        // of -1 therefore fills all eight bytes with FF.
        case Width::b64: encode(0, true, {0xC7}, 0, m(dst), false, false, 4, v); break;
    }
}

// REX.W makes each of these extend to the full 64 bits, so dst holds the signed value at any
// width.
void Emitter::load_sx(Width from, Reg dst, const Mem& src) {
    switch (from) {
        case Width::b8: encode(0, true, {0x0F, 0xBE}, code_of(dst), m(src), false, false); break;
        case Width::b16: encode(0, true, {0x0F, 0xBF}, code_of(dst), m(src), false, false); break;
        case Width::b32: encode(0, true, {0x63}, code_of(dst), m(src), false, false); break;  // movsxd
        case Width::b64: load(Width::b64, dst, src); break;
    }
}

void Emitter::load_zx(Width from, Reg dst, const Mem& src) {
    switch (from) {
        case Width::b8: encode(0, false, {0x0F, 0xB6}, code_of(dst), m(src), false, false); break;
        case Width::b16: encode(0, false, {0x0F, 0xB7}, code_of(dst), m(src), false, false); break;
        // No separate zero-extending instruction is needed: writing a 32-bit register clears its
        // upper half. The byte and word forms above rely on the same rule and so need no REX.W.
        case Width::b32: load(Width::b32, dst, src); break;
        case Width::b64: load(Width::b64, dst, src); break;
    }
}

void Emitter::sx(Width from, Reg dst, Reg src) {
    switch (from) {
        case Width::b8: encode(0, true, {0x0F, 0xBE}, code_of(dst), r(src), false, true); break;
        case Width::b16: encode(0, true, {0x0F, 0xBF}, code_of(dst), r(src), false, false); break;
        case Width::b32: encode(0, true, {0x63}, code_of(dst), r(src), false, false); break;
        case Width::b64: mov(Width::b64, dst, src); break;
    }
}

void Emitter::zx(Width from, Reg dst, Reg src) {
    switch (from) {
        case Width::b8: encode(0, false, {0x0F, 0xB6}, code_of(dst), r(src), false, true); break;
        case Width::b16: encode(0, false, {0x0F, 0xB7}, code_of(dst), r(src), false, false); break;
        case Width::b32: mov(Width::b32, dst, src); break;
        case Width::b64: mov(Width::b64, dst, src); break;
    }
}

void Emitter::lea(Reg dst, const Mem& src) { encode(0, true, {0x8D}, code_of(dst), m(src), false, false); }

// --- Integer arithmetic -----------------------------------------------------------------------

void Emitter::alu(Alu op, Width w, Reg dst, Reg src) {
    // op r/m, r: opcode 8 * op + 1.
    const uint8_t opcode = static_cast<uint8_t>(static_cast<uint8_t>(op) * 8 + 1);
    encode(0, w == Width::b64, {opcode}, code_of(src), r(dst), false, false);
}

// The operation's number does double duty: here it is the ModRM extension, in alu() it selects the
// opcode, so 5 gives /5 here and 0x29 there, both sub. The CPU sign-extends the immediate, so -1
// takes a single byte even at 64 bits.
void Emitter::alu_imm(Alu op, Width w, Reg dst, int32_t value) {
    const uint8_t ext = static_cast<uint8_t>(op);
    if (fits_int8(value))
        encode(0, w == Width::b64, {0x83}, ext, r(dst), false, false, 1, static_cast<uint32_t>(value));
    else
        encode(0, w == Width::b64, {0x81}, ext, r(dst), false, false, 4, static_cast<uint32_t>(value));
}

// The CPU masks the count to 5 bits, or 6 for b64: a 32-bit shift by 32 does nothing.
void Emitter::shift_imm(Shift op, Width w, Reg dst, uint8_t count) {
    encode(0, w == Width::b64, {0xC1}, static_cast<uint8_t>(op), r(dst), false, false, 1, count);
}

void Emitter::shift_cl(Shift op, Width w, Reg dst) {
    encode(0, w == Width::b64, {0xD3}, static_cast<uint8_t>(op), r(dst), false, false);
}

// The one-operand form multiplies rax by src and puts the 128-bit product in rdx:rax. Both
// registers are overwritten, whatever src is.
void Emitter::mul_wide(bool is_signed, Reg src) {
    encode(0, true, {0xF7}, is_signed ? 5 : 4, r(src), false, false);
}

// Copies the sign of rax into all of rdx, which is the upper half a signed 64-bit division
// expects.
void Emitter::cqo() {
    put(0x48);
    put(0x99);
}

// Divides rdx:rax (edx:eax for 32 bits), leaving the quotient in rax and the remainder in rdx. The
// upper half must be set first: the sign for a signed division, zero for an unsigned one. A zero
// divisor or a quotient that does not fit, such as INT64_MIN / -1, raises a CPU exception.
void Emitter::div(bool is_signed, Width w, Reg divisor) {
    encode(0, w == Width::b64, {0xF7}, is_signed ? 7 : 6, r(divisor), false, false);
}

void Emitter::setcc(Cond c, Reg dst) {
    encode(0, false, {0x0F, static_cast<uint8_t>(0x90 + static_cast<uint8_t>(c))}, 0, r(dst), false, true);
    // setcc writes only the low byte, so the rest of dst has to be cleared. Doing it afterwards
    // with movzx leaves the flags intact, whereas a xor beforehand would destroy the condition.
    zx(Width::b8, dst, dst);
}

// A 32-bit cmov clears the upper half of dst even when the condition is false and nothing is
// moved.
void Emitter::cmov(Cond c, Width w, Reg dst, Reg src) {
    encode(0, w == Width::b64, {0x0F, static_cast<uint8_t>(0x40 + static_cast<uint8_t>(c))}, code_of(dst), r(src),
           false, false);
}

// --- Floating point ---------------------------------------------------------------------------

void Emitter::fload(bool dbl, Xmm dst, const Mem& src) {
    encode(scalar_prefix(dbl), false, {0x0F, 0x10}, code_of(dst), m(src), false, false);
}

void Emitter::fstore(bool dbl, const Mem& dst, Xmm src) {
    encode(scalar_prefix(dbl), false, {0x0F, 0x11}, code_of(src), m(dst), false, false);
}

// movaps copies the whole register, so a single form serves both float and double.
void Emitter::fmov(Xmm dst, Xmm src) { encode(0, false, {0x0F, 0x28}, code_of(dst), r(src), false, false); }

void Emitter::to_xmm(Width w, Xmm dst, Reg src) {
    encode(0x66, w == Width::b64, {0x0F, 0x6E}, code_of(dst), r(src), false, false);
}

void Emitter::from_xmm(Width w, Reg dst, Xmm src) {
    encode(0x66, w == Width::b64, {0x0F, 0x7E}, code_of(src), r(dst), false, false);
}

// The FloatOp value is itself the opcode byte after 0F; the prefix chooses between float and
// double.
void Emitter::fop(FloatOp op, bool dbl, Xmm dst, Xmm src) {
    encode(scalar_prefix(dbl), false, {0x0F, static_cast<uint8_t>(op)}, code_of(dst), r(src), false, false);
}

// The prefix names the source type: F3 reads a float here, while F2 with the same opcode reads a
// double in double_to_float.
void Emitter::float_to_double(Xmm dst, Xmm src) {
    encode(0xF3, false, {0x0F, 0x5A}, code_of(dst), r(src), false, false);
}

void Emitter::double_to_float(Xmm dst, Xmm src) {
    encode(0xF2, false, {0x0F, 0x5A}, code_of(dst), r(src), false, false);
}

void Emitter::int_to_float(bool dbl, Width from, Xmm dst, Reg src) {
    encode(scalar_prefix(dbl), from == Width::b64, {0x0F, 0x2A}, code_of(dst), r(src), false, false);
}

// Opcode 2C truncates toward zero whatever the rounding mode. NaN and values out of range give the
// smallest integer of the target width, 0x80000000 for 32 bits.
void Emitter::float_to_int(bool dbl, Width to, Reg dst, Xmm src) {
    encode(scalar_prefix(dbl), to == Width::b64, {0x0F, 0x2C}, code_of(dst), r(src), false, false);
}

// Flips the sign bit in an integer register, which also works for zero and NaN: 0.0 becomes -0.0,
// whereas 0 - x would give +0.0. The scratch register is overwritten, the carry flag changes and
// the upper part of x is cleared.
void Emitter::fneg(bool dbl, Xmm x, Reg scratch) {
    const Width w = dbl ? Width::b64 : Width::b32;
    from_xmm(w, scratch, x);
    encode(0, dbl, {0x0F, 0xBA}, 7, r(scratch), false, false, 1, dbl ? 63 : 31);  // btc
    to_xmm(w, x, scratch);
}

// Same path as fneg, but btr clears the sign bit, so -0.0 becomes 0.0 and a value that is already
// positive keeps its bits.
void Emitter::fabs(bool dbl, Xmm x, Reg scratch) {
    const Width w = dbl ? Width::b64 : Width::b32;
    from_xmm(w, scratch, x);
    encode(0, dbl, {0x0F, 0xBA}, 6, r(scratch), false, false, 1, dbl ? 63 : 31);  // btr
    to_xmm(w, x, scratch);
}

// Sets ZF, PF and CF as an unsigned comparison would. If either operand is NaN all three are set,
// so a test for equality must look at the parity flag as well as ZF.
void Emitter::fcompare(bool dbl, Xmm a, Xmm b) {
    encode(dbl ? 0x66 : 0, false, {0x0F, 0x2E}, code_of(a), r(b), false, false);  // ucomiss / ucomisd
}

// --- Labels and control flow ------------------------------------------------------------------

Label Emitter::new_label() {
    label_offsets_.push_back(unbound);
    return Label{static_cast<uint32_t>(label_offsets_.size() - 1)};
}

void Emitter::bind(Label label) {
    // A label has exactly one position. Binding it again would move the target of the jumps still
    // waiting in fixups_.
    if (!valid(label) || label_offsets_[label.id] != unbound) {
        failed_ = true;
        return;
    }
    label_offsets_[label.id] = static_cast<uint32_t>(code_.size());
}

bool Emitter::is_bound(Label label) const { return valid(label) && label_offsets_[label.id] != unbound; }

uint32_t Emitter::label_offset(Label label) const { return valid(label) ? label_offsets_[label.id] : unbound; }

// A label already bound and close enough gets the two-byte form: at offset 200, a jump to 100 has
// the distance 100 - 202 = -102 and becomes EB 9A. Everything else gets a 32-bit field that
// generate() fills in. Forward jumps always do, since their distance is not known yet.
void Emitter::jump_to(Label target, uint8_t short_opcode, std::initializer_list<uint8_t> near_opcode) {
    if (!valid(target)) {
        failed_ = true;
        return;
    }
    const uint32_t offset = label_offsets_[target.id];
    if (offset != unbound) {
        const int64_t short_rel = static_cast<int64_t>(offset) - static_cast<int64_t>(code_.size() + 2);
        if (short_opcode != 0 && fits_int8(short_rel)) {
            put(short_opcode);
            put(static_cast<uint8_t>(short_rel));
            return;
        }
    }
    for (uint8_t b : near_opcode) put(b);
    const uint32_t at = static_cast<uint32_t>(code_.size());
    // Distances count from the end of the instruction. The 32-bit field is its last part, so that
    // end is at + 4.
    fixups_.push_back({at, at + 4, target.id, false});
    put32(0);
}

void Emitter::jmp(Label target) { jump_to(target, 0xEB, {0xE9}); }

void Emitter::jcc(Cond c, Label target) {
    const uint8_t cc = static_cast<uint8_t>(c);
    jump_to(target, static_cast<uint8_t>(0x70 + cc), {0x0F, static_cast<uint8_t>(0x80 + cc)});
}

// There is no short call on x86; the 0 tells jump_to to skip that form.
void Emitter::call(Label target) { jump_to(target, 0, {0xE8}); }

// scratch is loaded before the call, so it must not hold an argument. An absolute address needs no
// fixup and works at any distance from the block.
void Emitter::call_absolute(const void* target, Reg scratch) {
    mov_imm(Width::b64, scratch, reinterpret_cast<uint64_t>(target));
    call_reg(scratch);
}

void Emitter::jump_absolute(const void* target, Reg scratch) {
    mov_imm(Width::b64, scratch, reinterpret_cast<uint64_t>(target));
    jmp_reg(scratch);
}

Slot Emitter::call_patchable() {
    // call qword ptr [rip + disp32]: ModRM mod 00, r/m 101 is rip-relative in 64-bit mode.
    put(0xFF);
    put(0x15);
    const uint32_t at = static_cast<uint32_t>(code_.size());
    // Slots are numbered in the order of the calls, and each owns one pointer in the data behind
    // the code. Retargeting the call means changing that pointer, so the instruction itself stays
    // as it is.
    const Slot slot{slot_count_++};
    fixups_.push_back({at, at + 4, slot.index, true});
    put32(0);
    return slot;
}

// Near calls and jumps through a register or memory use 64-bit operands by default in 64-bit mode,
// so REX.W is not needed.
void Emitter::call_reg(Reg target) { encode(0, false, {0xFF}, 2, r(target), false, false); }
void Emitter::jmp_reg(Reg target) { encode(0, false, {0xFF}, 4, r(target), false, false); }
void Emitter::jmp_mem(const Mem& target) { encode(0, false, {0xFF}, 4, m(target), false, false); }

void Emitter::push(Reg reg) {
    rex_short(false, code_of(reg));
    put(0x50 | (code_of(reg) & 7));
}

void Emitter::pop(Reg reg) {
    rex_short(false, code_of(reg));
    put(0x58 | (code_of(reg) & 7));
}

void Emitter::ret() { put(0xC3); }

// The boundary counts from the start of the code. The padding is int3, so execution must not run
// into it: a jump or ret has to come first.
void Emitter::align(uint32_t boundary) {
    while (code_.size() % boundary != 0) put(0xCC);
}

// --- Generation -------------------------------------------------------------------------------

bool Emitter::generate(CodeBlock& out) {
    out.release();
    if (failed_) return false;
    // Code and slots get separate pages, so sealing the code does not touch the slots. Empty code
    // still takes one page.
    const std::size_t code_pages = platform::round_to_pages(code_.empty() ? 1 : code_.size());
    const std::size_t data_bytes = std::size_t{slot_count_} * sizeof(void*);
    const std::size_t mapped = code_pages + (data_bytes == 0 ? 0 : platform::round_to_pages(data_bytes));
    for (const Fixup& f : fixups_) {
        int64_t target;
        if (f.slot) {
            // With 4096-byte pages and 100 bytes of code, slot 1 lies at 4096 + 8 = 4104. A call
            // whose field ends at offset 20 then gets the displacement 4084.
            target = static_cast<int64_t>(code_pages + std::size_t{f.target} * sizeof(void*));
        } else {
            if (label_offsets_[f.target] == unbound) return false;
            target = label_offsets_[f.target];
        }
        // Both ends lie in the same mapping, so the distance does not depend on the base address
        // and can be filled in before the memory exists.
        const int64_t rel = target - static_cast<int64_t>(f.end);
        if (!fits_int32(rel)) return false;
        std::memcpy(code_.data() + f.at, &rel, 4);  // little-endian: the low 4 bytes
    }
    auto* base = static_cast<uint8_t*>(platform::allocate_code_block(mapped));
    if (base == nullptr) return false;
    if (!code_.empty()) std::memcpy(base, code_.data(), code_.size());  // an empty buffer has no data()
    std::memset(base + code_.size(), 0xCC, code_pages - code_.size());  // int3 after the code
    // Only the code pages are passed on, after the last write to them. On failure the block is not
    // yet owned by `out`, so it has to be freed here.
    if (!platform::seal_code(base, code_pages)) {
        platform::free_code_block(base, mapped);
        return false;
    }
    out.base_ = base;
    out.code_size_ = code_.size();
    out.data_offset_ = code_pages;
    out.mapped_size_ = mapped;
    return true;
}

}  // namespace MipsRecomp::x64
