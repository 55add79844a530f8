/* A mod library built ahead of time, in the variants the tests need: the data exports the host
 * fills, two mod functions, and the API version. */
#include <stdint.h>

typedef void (*mod_function)(uint8_t* rdram, uint64_t* ctx);

#ifndef NO_API_VERSION
const int32_t recomp_api_version = API_VERSION;
#endif

#ifndef NO_DATA_EXPORTS
mod_function imported_funcs[1];
mod_function reference_symbol_funcs[1];
uint32_t base_event_index;
void* recomp_trigger_event;
void* get_function;
void* cop0_status_write;
void* cop0_status_read;
void* switch_error;
void* do_break;
const uint32_t* reference_section_addresses;
uint32_t section_addresses[1];
#endif

/* v0 (context slot 2) = 0x4242. */
void mod_func_0(uint8_t* rdram, uint64_t* ctx) { ctx[2] = 0x4242; }

#ifndef NO_FUNCTION_1
void mod_func_1(uint8_t* rdram, uint64_t* ctx) { ctx[2] = 0x4343; }
#endif
