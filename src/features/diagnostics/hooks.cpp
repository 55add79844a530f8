/*
 * Connects the diagnostics to the game by setting one native function at each hook point of the
 * heap, libraries, assets, models, graphics, queues and boot code. Nothing is decided here: the
 * handlers do the work, and several of them test for themselves whether the heap trace is on.
 */
#include "assets/hooks.h"
#include "diagnostics/diagnostics.h"
#include "fixes/fixes.h"
#include "gfx/hooks.h"
#include "heap/heap.h"
#include "heap/hooks.h"
#include "libs/hooks.h"
#include "boot/hooks.h"
#include "models/hooks.h"
#include "queues/hooks.h"

namespace morva {

void install_diagnostics_hooks() {
    namespace hooks = game::hooks;
    // The two allocation hooks belong together: the first keeps the stack that the second records.
    hooks::set(hooks::heap::alloc_begin, game::morva_heap_alloc_begin);
    hooks::set(hooks::heap::alloc_end, game::morva_heap_alloc_end);
    hooks::set(hooks::heap::free, game::morva_heap_free);
    hooks::set(hooks::libs::fill, game::morva_heap_trace_call);

    hooks::set(hooks::assets::load_entry, asset_load_begin);
    hooks::set(hooks::assets::entry_read, asset_entry_read);
    hooks::set(hooks::assets::read_data, asset_read);
    // Hold and release share one native count, so setting only one of them would leave it wrong.
    hooks::set(hooks::assets::extra_holder, bundle_hold);
    hooks::set(hooks::assets::drop_extra_holder, bundle_release);
    hooks::set(hooks::assets::load_end, asset_loaded);

    hooks::set(hooks::models::model_setup, asset_model_setup);
    hooks::set(hooks::models::emitter_start, morva_model_check);
    hooks::set(hooks::models::emitter_matrix, morva_model_matrix_mark);
    hooks::set(hooks::models::emitter_end, morva_model_marks_end);
    hooks::set(hooks::models::motion, morva_anim_keep_motion);
    hooks::set(hooks::models::branch_log, morva_anim_branch);
    hooks::set(hooks::models::animation_step, morva_anim_branch_frame);

    hooks::set(hooks::gfx::texture_ok, game::morva_mesh_texture_check);
    hooks::set(hooks::gfx::item_icon, morva_item_icon);
    hooks::set(hooks::gfx::after_draw, morva_page_clip);

    hooks::set(hooks::queues::queue_free, free_queue_overflow);

    hooks::set(hooks::boot::end_wait, wait_for_game_end);
}

}  // namespace morva
