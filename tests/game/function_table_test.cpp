/*
 * Checks the table that maps console addresses to native functions, first as plain data and then
 * through the runtime's lookup. The first test walks the single code section and looks for
 * repeated addresses, missing pointers and entries beyond the code range. The second registers the
 * section, clears the function map and loads the section, in that order, before it calls or looks
 * up an address. It then compares the pointer found for each listed library routine with its
 * replacement.
 */
#include <set>

#include "consoleos/consoleos.h"
#include "recomp/pi.h"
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
        // Entries hold offsets from the section start, so the base is added to get the console
        // address.
        const uint32_t a = s->ram_addr + s->funcs[i].offset;
        EXPECT_TRUE(seen.insert(a).second) << std::hex << "address listed twice: 0x" << a;
        // This bound lies below the section's end, 0x80000400 + 0xE6220 = 0x800E6620, so no entry
        // may start in the last part of the section.
        EXPECT_LT(a, 0x800CCEC0u);
        EXPECT_NE(s->funcs[i].func, nullptr);
    }
}

TEST(FunctionTableTest, RegisteredTableMapsReplacements) {
    kit::reset();
    recomp::register_code_sections(game::code_section(), 1, game::total_section_count);
    recomp::clear_function_map();
    // The length covers the whole section, as 0x100000 is more than 0xE6220.
    recomp::load_code_sections(0x1000, 0x80000400, 0x100000);
    EXPECT_EQ(kit::call(0x800B90A0u).v0, 0x800000u);
    EXPECT_EQ(kit::call(0x80039FC0u).v0, 11u);
    const std::pair<uint32_t, GameFunction> os_rows[] = {
        {0x800B9270, game::osInitialize_recomp},     {0x800B4F90, game::osCreateThread_recomp},
        {0x800C33B0, game::osStartThread_recomp},    {0x800C34D0, game::osStopThread_recomp},
        {0x800B85A0, game::osDestroyThread_recomp},  {0x800C28A0, game::osSetThreadPri_recomp},
        {0x800BE5B0, game::osGetThreadPri_recomp},   {0x800B4F60, game::osCreateMesgQueue_recomp},
        {0x800BE860, game::osRecvMesg_recomp},       {0x800C25C0, game::osSendMesg_recomp},
        {0x800BD910, game::osJamMesg_recomp},        {0x800C26F0, game::osSetEventMesg_recomp},
        {0x800C8470, game::osViSetMode_recomp},      {0x800C7DB0, game::osViBlack_recomp},
        {0x800C84C0, game::osViSetSpecialFeatures_recomp}, {0x800C8630, game::osViSwapBuffer_recomp},
        {0x800C7F20, game::osViGetCurrentFramebuffer_recomp}, {0x800C7F60, game::osViGetNextFramebuffer_recomp},
        {0x800C8410, game::osViSetEvent_recomp},     {0x800C324C, game::osSpTaskStartGo_recomp},
        {0x800B4AA0, game::osContInit_recomp},       {0x800B4DB0, game::osContSetCh_recomp},
        {0x800B4820, game::osContStartQuery_recomp}, {0x800B48A0, game::osContGetQuery_recomp},
        {0x800B48C0, game::osContStartReadData_recomp}, {0x800B4948, game::osContGetReadData_recomp},
        {0x800BA324, game::osMotorInit_recomp},      {0x800BA1E0, game::__osMotorAccess_recomp},
        {0x800B4200, game::osAiSetFrequency_recomp}, {0x800B4320, game::osAiSetNextBuffer_recomp},
        {0x800B41F0, game::osAiGetLength_recomp},
        {0x800B91D0, game::osGetCount_recomp},       {0x800B9140, game::osGetTime_recomp},
        {0x800C2970, game::osSetTimer_recomp},       {0x800C82F0, game::osVirtualToPhysical_recomp},
        {0x800BD860, game::osPiStartDma_recomp},     {0x800BE0E0, game::osEPiRawStartDma_recomp},
    };
    for (auto [address, fn] : os_rows) {
        EXPECT_EQ(recomp::get_function(address), fn) << std::hex << address;
        CodeFunction record{};
        // Lookup takes an offset, for example 0x800B9270 - 0x80000400 = 0xB8E70. The assertion has
        // to stop the test on a miss, because the zeroed record already has size 0 and would pass
        // the next check.
        ASSERT_TRUE(recomp::find_function_record(0, address - 0x80000400, &record));
        EXPECT_EQ(record.size, 0u) << "replacements have no console code";
    }
}

}  // namespace
