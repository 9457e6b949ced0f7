// Signal handlers held by their owners: gone with the owner, harmless when the emitter goes first.
#include <gtest/gtest.h>

#include <vector>

#include "shell/gtk/backend.hpp"

namespace pelu::shell::gtk {
namespace {

void count(GSimpleAction*, GVariant*, gpointer data) { ++*static_cast<int*>(data); }

TEST(Connection, EndsWithItsOwner) {
  GSimpleAction* action = g_simple_action_new("a", nullptr);
  int calls = 0;
  {
    std::vector<Connection> connections;
    for (int i = 0; i < 8; ++i)  // the vector moves them as it grows
      connections.emplace_back(action, "activate", G_CALLBACK(count), &calls);
    g_action_activate(G_ACTION(action), nullptr);
    EXPECT_EQ(calls, 8);
  }
  g_action_activate(G_ACTION(action), nullptr);
  EXPECT_EQ(calls, 8);
  g_object_unref(action);
}

TEST(Connection, OutlivesItsEmitterSafely) {
  int calls = 0;
  Connection moved;
  {
    GSimpleAction* action = g_simple_action_new("a", nullptr);
    Connection connection(action, "activate", G_CALLBACK(count), &calls);
    moved = std::move(connection);
    g_action_activate(G_ACTION(action), nullptr);
    g_object_unref(action);  // finalized while still connected
  }
  EXPECT_EQ(calls, 1);
  // `moved` goes at the end of the test, with nothing left to disconnect.
}

}  // namespace
}  // namespace pelu::shell::gtk
