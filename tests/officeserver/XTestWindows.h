#pragma once
// A few X calls for the window tests, apart so that Xlib's macros meet no other header.
#include <cstdint>
#include <string>

namespace xtest {
struct Connection;
Connection* Open(const std::string& display);
void Close(Connection* c);
// A mapped top-level window of ours.
std::uint64_t CreatePanel(Connection* c, int width, int height);
void Destroy(Connection* c, std::uint64_t w);
// Is ancestor an ancestor of w?
bool IsInside(Connection* c, std::uint64_t w, std::uint64_t ancestor);
bool Size(Connection* c, std::uint64_t w, int& width, int& height);
void Focus(Connection* c, std::uint64_t w);
void Resize(Connection* c, std::uint64_t w, int width, int height);
}  // namespace xtest
