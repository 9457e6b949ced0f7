#include "shell/responder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace pelu::shell {
namespace {

struct Counting final : Responder::Target {
  std::atomic<int> delivered = 0;
  void deliver(Reply) override { ++delivered; }
};

// Copies of a responder share one answer: however many threads race to give it, one gets through.
TEST(Responder, AnswersOnceWhoeverAnswers) {
  auto target = std::make_shared<Counting>();
  const Responder respond(target);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([copy = respond, i] {
      for (int n = 0; n < 100; ++n) copy(Value(i));
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(target->delivered, 1);
  EXPECT_TRUE(respond.answered());
}

}  // namespace
}  // namespace pelu::shell
