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
