// A fixture that puts the component registry back to its built-in state around each test, and
// small helpers.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ComponentCatalogues.h"
#include "Components.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "QTAtomUtils.h"
#include "QuickTimeTesting.h"

// Takes the length from the first byte, so a zero byte inside the text does not end it.
inline std::string PStr(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// A Pascal string built for the length of one call. The text may have at most 255 characters
// because its length goes into one byte, and the converted pointer dies with the object.
struct PText {
  Str255 s;
  explicit PText(const std::string& text) {
    s[0] = static_cast<unsigned char>(text.size());
    memcpy(s + 1, text.data(), s[0]);
  }
  operator const unsigned char*() const { return s; }
};

// Built with an explicit size so that zero bytes survive; a null handle reads as empty text.
inline std::string HandleText(Handle h) {
  return h == nullptr ? std::string() : std::string(*h, size_t(GetHandleSize(h)));
}

class ComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is reset first, and handles are counted after QTUtils_Init so that whatever it
    // keeps is not taken for a leak.
    TLQT_ResetComponents();
    QTUtils_Init();
    fLiveHandles = TLMem_LiveHandles();
  }
  void TearDown() override {
    // Catalogue records may hold open instances, so they are released while their components are
    // still registered.
    QTUtils_Deinit();
    TLQT_ResetComponents();
  }

  // Zero fields match anything, and the search starts at the front, so the first match in search
  // order is returned.
  static Component Find(OSType type, OSType subtype, OSType manufacturer = 0) {
    ComponentDescription cd = {type, subtype, manufacturer, 0, 0};
    return FindNextComponent(nullptr, &cd);
  }

  static Component Register(OSType type, OSType subtype, const char* name, UInt32 flags = 0,
                            OSType manufacturer = 'test', short global = registerComponentAfterExisting) {
    ComponentDescription cd = {type, subtype, manufacturer, flags, 0};
    if (name == nullptr) return TLQT_RegisterTestComponent(&cd, nullptr, nullptr, nullptr, global);
    PText pname(name);
    return TLQT_RegisterTestComponent(&cd, pname, nullptr, nullptr, global);
  }

  // A 'thga' resource's bytes: the alias's own description and the description it stands for.
  static Handle AliasResource(const ComponentDescription& own, const ComponentDescription& aliased) {
    std::vector<UInt8> bytes;
    auto put32 = [&](UInt32 v) {
      // Bytes go out highest first, as resources store them.
      for (int i = 3; i >= 0; i--) bytes.push_back(UInt8(v >> (8 * i)));
    };
    put32(own.componentType), put32(own.componentSubType), put32(own.componentManufacturer);
    put32(own.componentFlags), put32(own.componentFlagsMask);
    // Each reference takes 6 bytes, a four-byte type and a two-byte id. With 20 bytes of
    // description before and after, the resource is 64 bytes long.
    bytes.resize(bytes.size() + 24, 0);  // four empty resource references
    put32(aliased.componentType), put32(aliased.componentSubType), put32(aliased.componentManufacturer);
    put32(0), put32(0);
    Handle h = nullptr;
    PtrToHand(bytes.data(), &h, long(bytes.size()));
    return h;
  }

  // The alias takes over the target's type and manufacturer and differs in subtype and flags, so a
  // search by manufacturer finds both.
  static Component RegisterAlias(Component target, OSType subtype, UInt32 flags) {
    ComponentDescription cd;
    GetComponentInfo(target, &cd, nullptr, nullptr, nullptr);
    ComponentDescription own = {cd.componentType, subtype, cd.componentManufacturer, flags, 0};
    Handle h = AliasResource(own, cd);
    Component alias = RegisterComponentResource(reinterpret_cast<ComponentResourceHandle>(h),
                                                registerComponentAfterExisting);
    DisposeHandle(h);
    return alias;
  }

  long fLiveHandles = 0;
};
