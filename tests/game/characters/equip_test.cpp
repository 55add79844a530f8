#include "inventory_fixture.h"
