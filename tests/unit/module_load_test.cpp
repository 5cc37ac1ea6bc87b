// A host that knows only filter_api.h: it loads the module with dlopen, finds every routine
// with dlsym and reads a document through it. Nothing here is linked to the module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "filter_api.h"
#include "memory_io.h"

namespace wp4test {
namespace {

// Looked up by plain name, so each must be exported with C linkage; a mangled C++ name would not
// be found.
const char* const kExported[] = {
    "VwGetRtns",
    "VwAllocProc",
    "VwFreeProc",
    "VwSetUser",
    "VwGetInfo",
    "VwDoSpecial",
    "VwGetData",
    "VwSetData",
    "SODummy",
    "VwStreamClose",
    "VwStreamReadRecord",
    "VwGetSectionDataFunc",
    "VwSetSectionDataFunc",
    "VwSetSoRtn",
    "VwLocalUp",
    "VwLocalDown",
    "VwStreamTell",
    "VwStreamSeek",
    "VwStreamOpen",
    "VwStreamSection",
    "VwStreamRead",
};

// Owns the handle of the loaded module. Addresses from Find and Get are valid only while this
// object lives, so each test declares it first, which makes it the last to be destroyed.
class Module {
 public:
  // RTLD_NOW resolves the module's undefined functions at load, so a missing one fails here and
  // not in the middle of a test. RTLD_LOCAL keeps its names out of the lookup of other libraries.
  Module() : handle_(dlopen(WP4_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~Module() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  bool loaded() const { return handle_ != nullptr; }
  // Needs a loaded module, so each test asserts loaded() first: on Linux a null handle means
  // RTLD_DEFAULT and would search the whole process.
  void* Find(const char* name) const { return dlsym(handle_, name); }
  // Fn is the function type the caller expects. Nothing checks it against the module, so it has to
  // match the declaration in filter_api.h.
  template <typename Fn>
  Fn* Get(const char* name) const {
    return reinterpret_cast<Fn*>(Find(name));
  }

 private:
  void* handle_;
};

// The host's side: text and breaks into a string reached through userData.
void CollectChar(uint32_t ch, intptr_t, intptr_t userData) {
  *reinterpret_cast<std::string*>(userData) += static_cast<char>(ch);
}
// Writes the kind into the text, "<1>" for kind 1, so that breaks and letters are checked in one
// string. The answer 1 makes the read stop at the break, which is what splits the document below
// into two reads.
int16_t CollectBreak(int32_t kind, int32_t, intptr_t, intptr_t userData) {
  std::string& text = *reinterpret_cast<std::string*>(userData);
  text.push_back('<');
  text.append(std::to_string(kind));
  text.push_back('>');
  return 1;
}

TEST(ModuleLoad, EveryInterfaceNameResolves) {
  Module module;
  ASSERT_TRUE(module.loaded()) << dlerror();
  for (const char* name : kExported) EXPECT_NE(module.Find(name), nullptr) << name;
  for (const char* alias :
       {"VwStreamClose", "VwStreamReadRecord", "VwGetSectionDataFunc", "VwSetSectionDataFunc"})
    EXPECT_EQ(module.Find(alias), module.Find("SODummy")) << alias;
  // Internal functions must stay hidden. The second name is the mangled form of
  // wp4::RefillBuffer(InputStream*).
  EXPECT_EQ(module.Find("ResetRoutines"), nullptr);
  EXPECT_EQ(module.Find("_ZN3wp412RefillBufferEP11InputStream"), nullptr);
}

TEST(ModuleLoad, RoutineTableMatchesTheExportedNames) {
  Module module;
  ASSERT_TRUE(module.loaded()) << dlerror();
  VwRoutine table[WP4_ROUTINE_TABLE_SIZE] = {};
  // The highest version makes VwGetRtns write every entry, 18 included.
  module.Get<void(VwRoutine*, uint16_t)>("VwGetRtns")(table, 0xFFFF);
  const char* const kEntries[] = {"VwStreamOpen", "VwStreamSection", "VwStreamRead", "VwStreamTell",
                                  "VwStreamSeek", "VwGetInfo",       "VwGetData",    "VwSetData",
                                  "VwLocalUp",    "VwLocalDown",     "VwAllocProc",  "VwFreeProc",
                                  "VwSetUser",    "VwSetSoRtn",      "SODummy"};
  // Entries 15 and 16 are null and have no name to compare; 17 and 18 follow separately.
  for (int entry = 0; entry < 15; ++entry)
    EXPECT_EQ(reinterpret_cast<void*>(table[entry]), module.Find(kEntries[entry])) << entry;
  EXPECT_EQ(reinterpret_cast<void*>(table[17]), module.Find("SODummy"));
  EXPECT_EQ(reinterpret_cast<void*>(table[18]), module.Find("VwDoSpecial"));
}

TEST(ModuleLoad, HostReadsADocumentThroughTheModule) {
  Module module;
  ASSERT_TRUE(module.loaded()) << dlerror();
  auto allocProc = module.Get<FilterInstance*()>("VwAllocProc");
  auto freeProc = module.Get<void(FilterInstance*)>("VwFreeProc");
  auto setUser = module.Get<void(intptr_t, intptr_t, FilterInstance*)>("VwSetUser");
  auto localUp = module.Get<void(HostIo*, InputStream**, FilterInstance*)>("VwLocalUp");
  auto localDown = module.Get<void(InputStream*, HostIo**)>("VwLocalDown");
  auto setSoRtn = module.Get<void(int16_t, VwRoutine, FilterInstance*)>("VwSetSoRtn");
  auto open =
      module.Get<int16_t(intptr_t, intptr_t, intptr_t, void*, FilterInstance*)>("VwStreamOpen");
  auto section = module.Get<int16_t(intptr_t, FilterInstance*)>("VwStreamSection");
  auto read = module.Get<int16_t(InputStream*, FilterInstance*)>("VwStreamRead");
  auto tell = module.Get<int16_t(InputStream*, uint32_t*)>("VwStreamTell");
  auto getInfo = module.Get<int32_t(void*, uint16_t)>("VwGetInfo");

  // Code 1 writes exactly two bytes, so the variable must be 16 bits wide. A host uses this answer
  // to size its save buffer.
  uint16_t saveSize = 0;
  EXPECT_EQ(getInfo(&saveSize, 1), 1);
  EXPECT_EQ(saveSize, WP4_DOC_STATE_SIZE);

  MemoryIo io({'H', 'i', 0x0A, 'y', 'o'});
  std::string text;
  FilterInstance* inst = allocProc();
  ASSERT_NE(inst, nullptr);
  // The address of `text` travels as the user data, which is how the two collecting routines reach
  // it without globals.
  setUser(0, reinterpret_cast<intptr_t>(&text), inst);
  InputStream* stream = nullptr;
  localUp(io.host(), &stream, inst);
  ASSERT_NE(stream, nullptr);
  // The output routines are set only after localUp, because creating the stream resets the routine
  // slots and would drop them.
  setSoRtn(WP4_OUT_CHAR, reinterpret_cast<VwRoutine>(&CollectChar), inst);
  setSoRtn(WP4_OUT_BREAK, reinterpret_cast<VwRoutine>(&CollectBreak), inst);
  unsigned char info[WP4_FORMAT_INFO_SIZE] = {};
  EXPECT_EQ(open(0, 0, 0, info, inst), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(info + 24), WP4_FORMAT_NAME);
  EXPECT_EQ(section(0, inst), 0);

  // The byte 0x0A gives a break of kind 1; its answer ends this read with 0, and the position 3 is
  // just past that byte. The second read goes on from there and ends with -1 at the end of the
  // data.
  EXPECT_EQ(read(stream, inst), 0);
  EXPECT_EQ(text, "Hi<1>");
  uint32_t position = 0;
  EXPECT_EQ(tell(stream, &position), 0);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(read(stream, inst), -1);
  EXPECT_EQ(text, "Hi<1>yo<2>");

  HostIo* back = nullptr;
  // The stream is taken down first, then the instance is freed, and the module is unloaded last,
  // when `module` goes out of scope.
  localDown(stream, &back);
  EXPECT_EQ(back, io.host());
  freeProc(inst);
}

}  // namespace
}  // namespace wp4test
