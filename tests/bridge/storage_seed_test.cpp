// The script that hands a page the items read from an earlier run's storage, run in a JavaScriptCore
// context of the test's own with a stand-in for localStorage.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <vector>

#include "shell/stored_storage.hpp"

namespace pelu::shell {
namespace {

// The code units of a JavaScript string, as "97,55296": JavaScriptCore's UTF-8 would turn a lone
// surrogate into U+FFFD.
std::string units(const std::u16string& text) {
  std::string list;
  for (const char16_t unit : text) {
    if (!list.empty()) list += ',';
    list += std::to_string(unit);
  }
  return list;
}

std::string evaluate(JSCContext* context, const std::string& script) {
  JSCValue* value = jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size()));
  if (JSCException* exception = jsc_context_get_exception(context)) {
    g_object_unref(value);
    return std::string("exception: ") + jsc_exception_get_message(exception);
  }
  char* text = jsc_value_to_string(value);
  std::string result = text;
  g_free(text);
  g_object_unref(value);
  return result;
}

TEST(StorageSeed, SetsEveryItemWithEveryCodeUnitAsStored) {
  const std::vector<StoredItem> items = {
      {u"pelu-pet-player.settings.v1", u"{\"wander\":false,\"path\":\"C:\\\\x\"}"},
      {u"line\nbreaks\u2028and\u2029separators", u"</script><!-- \t\r"},
      {u"中文 \U0001F431", std::u16string{u'a', 0xd800, u'b', 0xdc00, u'\0', 0x7f}},
      {u"", u""},
  };
  JSCContext* context = jsc_context_new();
  evaluate(context,
           "var stored = []; var localStorage = { setItem(k, v) { stored.push([k, v]); } };"
           "function units(s) { return Array.from({ length: s.length }, (_, n) => s.charCodeAt(n)).join(','); }");
  ASSERT_EQ(evaluate(context, storage_seed_script(items)), "undefined");
  ASSERT_EQ(evaluate(context, "stored.length"), std::to_string(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string at = "stored[" + std::to_string(i) + "]";
    EXPECT_EQ(evaluate(context, "units(" + at + "[0])"), units(items[i].key)) << "key " << i;
    EXPECT_EQ(evaluate(context, "units(" + at + "[1])"), units(items[i].value)) << "value " << i;
  }
  g_object_unref(context);
}

}  // namespace
}  // namespace pelu::shell
