#include "assets/assets.h"
#include "diagnostics/diagnostics.h"
#include "fixes/fixes.h"
#include "gfx/gfx.h"
#include "heap/heap.h"
#include "heap/hooks.h"
#include "boot/hooks.h"
#include "models/models.h"
#include "queues/queues.h"

namespace morva {

void install_diagnostics_hooks() {
    game::heap_hooks::Hooks heap;
    heap.alloc_begin = game::morva_heap_alloc_begin;
    heap.alloc_end = game::morva_heap_alloc_end;
    heap.free = game::morva_heap_free;
    heap.fill = game::morva_heap_trace_call;
    game::heap_hooks::install(heap);

    game::asset_hooks::Hooks assets;
    assets.load_entry = asset_load_begin;
    assets.entry_read = asset_entry_read;
    assets.read_data = asset_read;
    assets.extra_holder = bundle_hold;
    assets.drop_extra_holder = bundle_release;
    assets.load_end = asset_loaded;
    game::asset_hooks::install(assets);

    game::model_hooks::Hooks models;
    models.model_setup = asset_model_setup;
    models.emitter_start = morva_model_check;
    models.emitter_matrix = morva_model_matrix_mark;
    models.emitter_end = morva_model_marks_end;
    models.motion = morva_anim_keep_motion;
    models.branch_log = morva_anim_branch;
    models.animation_step = morva_anim_branch_frame;
    game::model_hooks::install(models);

    game::gfx_hooks::Hooks gfx;
    gfx.texture_ok = game::morva_mesh_texture_check;
    gfx.item_icon = morva_item_icon;
    gfx.after_draw = morva_page_clip;
    game::gfx_hooks::install(gfx);

    game::queue_hooks::Hooks queue;
    queue.queue_free = free_queue_overflow;
    game::queue_hooks::install(queue);

    game::hooks::set(game::hooks::boot::end_wait, wait_for_game_end);
}

}  // namespace morva
