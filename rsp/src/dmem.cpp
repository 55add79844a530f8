#include "asp.h"

namespace rsp {

uint8_t* dmem() { return data_memory(); }

}  // namespace rsp
