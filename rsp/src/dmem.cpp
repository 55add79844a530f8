#include "asp.h"

namespace rsp {

alignas(64) uint8_t g_dmem[dmem_size];

uint8_t* dmem() { return g_dmem; }

}  // namespace rsp
