#include <set>

#include "function_table.h"
#include "kit.h"

namespace {

TEST(FunctionTableTest, OneSectionWithUniqueAddressesInsideTheCodeRange) {
    const CodeSection* s = game::code_section();
    EXPECT_EQ(s->rom_addr, 0x1000u);
    EXPECT_EQ(s->ram_addr, 0x80000400u);
    EXPECT_EQ(s->size, 0xE6220u);
    EXPECT_EQ(s->index, 3u);
    std::set<uint32_t> seen;
    for (uint64_t i = 0; i < s->num_funcs; i++) {
        const uint32_t a = s->ram_addr + s->funcs[i].offset;
        EXPECT_TRUE(seen.insert(a).second) << std::hex << "address listed twice: 0x" << a;
        EXPECT_LT(a, 0x800CCEC0u);
        EXPECT_NE(s->funcs[i].func, nullptr);
    }
}

TEST(FunctionTableTest, RegisteredTableMapsReplacements) {
    kit::reset();
    recomp::register_code_sections(game::code_section(), 1, game::total_section_count);
    recomp::clear_function_map();
    recomp::load_code_sections(0x1000, 0x80000400, 0x100000);
    EXPECT_EQ(kit::call(0x800B90A0u).v0, 0x800000u);
    EXPECT_EQ(kit::call(0x80039FC0u).v0, 11u);
}

}  // namespace
