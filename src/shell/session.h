#pragma once

// The session marker: a session that ends any other way than through end_session leaves
// the marker behind for the next start to report.
namespace morva {

// Sets the session-ended flag and deletes the marker when one was written; returns the
// flag's previous value. Safe to call several times, from any thread.
bool end_session();

}  // namespace morva
