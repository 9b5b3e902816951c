#pragma once
// Every store header includes this one. halyx::store defines
// HALYX_STORE_LINKED for its own sources and, as a usage requirement, for
// every library that links it. The engine links the store PRIVATE, so the
// layers above it (the application) are compiled without it and cannot
// include a store header, not even through another header: what they need
// of the store is an engine operation. The include path alone could not
// keep them out, since every library includes by path under src/.
#ifndef HALYX_STORE_LINKED
#error "a store header in a library that does not link halyx::store; ask the engine instead"
#endif
