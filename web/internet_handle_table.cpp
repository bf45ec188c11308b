#include "web/internet_handle_table.h"

#include <map>
#include <mutex>
#include <vector>

namespace velbrook::inet::detail {
namespace {

struct Entry {
  Handle parent = 0;
  std::unique_ptr<Object> object;
};

// Threads may open and close handles side by side; each handle is used by one thread at a time.
struct Table {
  std::mutex mutex;
  std::map<Handle, Entry> entries;
  Handle next = 1;
};

Table& TheTable() {
  static Table table;
  return table;
}

// Handles count up and skip 0 and any value still in use, so a closed handle is not soon reused.
Handle NextFreeHandle(Table& table) {
  while (table.next == 0 || table.entries.count(table.next) != 0) ++table.next;
  return table.next++;
}

}  // namespace

Handle InsertHandle(Handle parent, std::unique_ptr<Object> object) {
  Table& table = TheTable();
  const std::lock_guard lock(table.mutex);
  if (!object || (parent != 0 && table.entries.count(parent) == 0)) return 0;
  const Handle handle = NextFreeHandle(table);
  table.entries.emplace(handle, Entry{parent, std::move(object)});
  return handle;
}

Object* FindObject(Handle handle) {
  Table& table = TheTable();
  const std::lock_guard lock(table.mutex);
  const auto found = table.entries.find(handle);
  return found == table.entries.end() ? nullptr : found->second.object.get();
}

namespace {

// Takes the handle and everything under it out of the table, children first.
void TakeOutTree(Table& table, Handle handle, std::vector<std::unique_ptr<Object>>* taken) {
  std::vector<Handle> children;
  for (const auto& [child, entry] : table.entries) {
    if (entry.parent == handle) children.push_back(child);
  }
  for (Handle child : children) TakeOutTree(table, child, taken);
  const auto found = table.entries.find(handle);
  taken->push_back(std::move(found->second.object));
  table.entries.erase(found);
}

}  // namespace

bool CloseHandleTree(Handle handle) {
  Table& table = TheTable();
  std::vector<std::unique_ptr<Object>> taken;
  {
    const std::lock_guard lock(table.mutex);
    if (handle == 0 || table.entries.count(handle) == 0) return false;
    TakeOutTree(table, handle, &taken);
  }
  // Destroyed outside the lock, children first: ending a transfer may wait on its server.
  for (std::unique_ptr<Object>& object : taken) object.reset();
  return true;
}

std::size_t HandleCount() {
  Table& table = TheTable();
  const std::lock_guard lock(table.mutex);
  return table.entries.size();
}

}  // namespace velbrook::inet::detail
