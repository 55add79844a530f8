#pragma once
// Names that only the cartridge holds. The edition ships none of the game's texts: these are
// PLACEHOLDERS, to be replaced by reading the game's data where that becomes possible. Tests
// plant their own names and never depend on these.
namespace morva::bestiary::placeholder {

// The second pair of the spelling table: a proper name of the game's world in a corrected
// spelling and in the spelling its data uses. PLACEHOLDER.
inline constexpr const char* spelling_other = "Placeholder Warden";
inline constexpr const char* spelling_kept = "Placeholder Wardan";
// The seventh row of the developer test fill: one named creature of the game's world.
// PLACEHOLDER.
inline constexpr const char* test_fill_named_creature = "Placeholder Named Creature";

}  // namespace morva::bestiary::placeholder

namespace morva::bestiary::placeholder {

// The thirteen named persons of the story (game name, name the book shows) and the proper
// noun of the last group's heading. PLACEHOLDERS.
inline constexpr const char* dead_caster_one = "Placeholder Necromancer One";
inline constexpr const char* dead_caster_two = "Placeholder Necromancer Two";
inline constexpr const char* chaos_leader = "Placeholder Chaos Leadr";
inline constexpr const char* chaos_leader_shown = "Placeholder Chaos Leader";
inline constexpr const char* chaos_prince = "Placeholder Prince";
inline constexpr const char* chaos_prince_shown = "Prince Placeholder Prince";
inline constexpr const char* guardians[7] = {"Placeholder Guardian One",   "Placeholder Guardian Two",
                                             "Placeholder Guardian Three", "Placeholder Guardian Four",
                                             "Placeholder Guardian Five",  "Placeholder Guardian Six",
                                             "Placeholder Guardian Seven"};
inline constexpr const char* guardians_shown[7] = {
    "Guardian Placeholder Guardian One",   "Guardian Placeholder Guardian Two",
    "Guardian Placeholder Guardian Three", "Guardian Placeholder Guardian Four",
    "Guardian Placeholder Guardian Five",  "Guardian Placeholder Guardian Six",
    "Guardian Placeholder Guardian Seven"};
inline constexpr const char* last_caster = "Placeholder Sorceress";
inline constexpr const char* last_mage = "Placeholder Mage";
inline constexpr const char* last_group = "The Seven Placeholders and others";

}  // namespace morva::bestiary::placeholder

namespace morva::bestiary::placeholder {
// The hero's name, used in the book's texts about sketches and people. PLACEHOLDER.
inline constexpr const char* hero_name = "Placeholder Hero";
}  // namespace morva::bestiary::placeholder
