#pragma once
// A ModelInstance as CreateModelInstance leaves it, over a small loaded asset: parts that
// carry attachment slots, a node array and, when asked for, a camera record with a viewport.
#include "game/objects/objects_fixture.h"

namespace objtest {

struct PartDesc {
    int slot;  // slot byte of the part; -1 for none (0xFF)
    Mat4 matrix;
    float scale;
    std::array<float, 3> translation, rotation;
};

class ModelTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        asset = kit::alloc(0x40);
        inst = kit::alloc(0x2B8);
        kit::w32(inst + game::mem::model_instance::asset, asset);
        put(inst + game::mem::model_instance::matrix, identity());
        put(inst + game::mem::model_instance::camera_matrix, identity());
        kit::w16(inst + game::mem::model_instance::frame, 1);
        for (uint32_t s = 0; s < 8; s++) kit::w32(inst + game::mem::model_instance::slots + 4 * s, 0xFFFFFFFFu);
        for (uint32_t c = 0; c < 3; c++) kit::wf32(inst + game::mem::model_instance::scale + 4 * c, 1.0f);
        nodes = kit::alloc(4 * game::mem::model_node::size);
        kit::w32(asset + game::mem::model_asset::nodes, nodes);
    }

    // Adds parts (with a material array of two records each) and fills the slot table as
    // the instance's creation does: the first part that carries a slot.
    void add_parts(std::initializer_list<PartDesc> specs) {
        const uint32_t count = static_cast<uint32_t>(specs.size());
        const uint32_t array = kit::alloc(4 * count);
        kit::w32(asset + game::mem::model_asset::parts, array);
        kit::w32(asset + game::mem::model_asset::part_count, count);
        uint32_t n = 0;
        for (const PartDesc& p : specs) {
            const uint32_t part = kit::alloc(0x60), info = kit::alloc(0x48);
            parts.push_back(part);
            infos.push_back(info);
            kit::w32(array + 4 * n, part);
            kit::w32(part + game::mem::model_part::info, info);
            put(part + game::mem::model_part::matrix, p.matrix);
            kit::wf32(info + game::mem::model_part_info::scale, p.scale);
            put(info + game::mem::model_part_info::translation, p.translation);
            put(info + game::mem::model_part_info::rotation, p.rotation);
            kit::w8(info + 0x27, static_cast<uint8_t>(p.slot));
            kit::w32(info + game::mem::model_part_info::materials, kit::alloc(40));
            if (p.slot >= 0 && p.slot < 8 && kit::rs32(inst + game::mem::model_instance::slots + 4 * p.slot) == -1)
                kit::w32(inst + game::mem::model_instance::slots + 4 * p.slot, n);
            n++;
        }
    }

    void add_camera() {
        camera = kit::alloc(0x30);
        viewport = kit::alloc(16);
        kit::w32(camera + game::mem::model_camera::viewport, viewport);
        kit::w32(asset + game::mem::model_asset::camera, camera);
    }

    // guRotateRPYF(r, p, h) of the console library into a fresh matrix.
    Mat4 rpy(float r, float p, float h) {
        const uint32_t m = floats(Mat4{});
        kit::call(game::guRotateRPYF, m, r, p, h);
        return get(m);
    }

    Mat4 matrix() const { return get(inst + game::mem::model_instance::matrix); }
    Mat4 camera_matrix() const { return get(inst + game::mem::model_instance::camera_matrix); }

    uint32_t asset = 0, inst = 0, nodes = 0, camera = 0, viewport = 0;
    std::vector<uint32_t> parts, infos;
};

// B.A in the console's order (the 4x4 products' convention: the third argument times the
// second).
inline Mat4 product(const Mat4& a, const Mat4& b) {
    Mat4 o{};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float s = b[4 * r] * a[c];
            for (int k = 1; k < 4; k++) s = s + b[4 * r + k] * a[4 * k + c];
            o[4 * r + c] = s;
        }
    return o;
}

}  // namespace objtest
