/*
 * Exercises the class registry behind CoCreateInstance with two small test interfaces. Each
 * ScopedClassOverride installs, replaces or hides one entry while it lives and restores the
 * earlier state when destroyed, so every test leaves the registry as it found it. Creation goes by
 * class identifier and succeeds only when the new object answers the requested interface, while a
 * category is listed by merit.
 */
#include "platform/ObjectFactory.h"

#include <gtest/gtest.h>

using namespace zevlo;
using namespace zevlo::guid_literals;

namespace {

// Virtual inheritance from IUnknown gives Both, which derives from both interfaces, a single
// IUnknown subobject.
class IGreeter : public virtual IUnknown {
public:
    virtual std::string greet() const = 0;
};
class ICounter : public virtual IUnknown {
public:
    virtual int count() = 0;
};
class Greeter : public IGreeter {
public:
    explicit Greeter(std::string w) : word(std::move(w)) {}
    std::string greet() const override { return word; }
    std::string word;
};
class Both : public IGreeter, public ICounter {
public:
    std::string greet() const override { return "both"; }
    // Each call raises the counter before returning it, so the first call gives 1.
    int count() override { return ++n; }
    int n = 0;
};

constexpr Guid kCategory = "{11111111-0000-0000-0000-000000000001}"_guid;
constexpr Guid kA = "{AAAAAAAA-0000-0000-0000-000000000001}"_guid;
constexpr Guid kB = "{BBBBBBBB-0000-0000-0000-000000000002}"_guid;
constexpr Guid kC = "{CCCCCCCC-0000-0000-0000-000000000003}"_guid;

// Every class made here goes into kCategory; the creator captures word by value, so the lambda
// stays valid after this function returns.
ClassInfo greeterClass(const Guid& id, std::string word, std::uint32_t merit) {
    return {id, word, kCategory, merit, [word] { return std::make_shared<Greeter>(word); }};
}

} // namespace

TEST(ObjectFactory, CreatesByIdentifierAndAnswersInterfaces) {
    ScopedClassOverride a(greeterClass(kA, "hallo", 10));
    // kB's entry has an empty category and merit 0, so it never appears in kCategory's listing and
    // is reached only by identifier.
    ScopedClassOverride b(ClassInfo{kB, "both", {}, 0, [] { return std::make_shared<Both>(); }});

    std::shared_ptr<IGreeter> g;
    ASSERT_EQ(CoCreateInstance(kA, g), S_OK);
    EXPECT_EQ(g->greet(), "hallo");

    std::shared_ptr<ICounter> c;
    // Greeter does not implement ICounter, so the request fails with E_NOINTERFACE and the out
    // pointer stays null.
    EXPECT_EQ(CoCreateInstance(kA, c), E_NOINTERFACE);
    EXPECT_EQ(c, nullptr);

    ASSERT_EQ(CoCreateInstance(kB, c), S_OK);
    // The Both object created through ICounter also answers IGreeter, since query works on the
    // same object.
    auto asGreeter = query<IGreeter>(c);
    ASSERT_TRUE(asGreeter);
    EXPECT_EQ(asGreeter->greet(), "both");

    // kC has no entry in this test, so creation reports the class as not registered.
    EXPECT_EQ(CoCreateInstance(kC, g), REGDB_E_CLASSNOTREG);
}

TEST(ObjectFactory, CategoryListsByMeritThenRegistrationOrder) {
    ScopedClassOverride a(greeterClass(kA, "a", 0x200000));
    ScopedClassOverride b(greeterClass(kB, "b", 0x600000));
    ScopedClassOverride c(greeterClass(kC, "c", 0x200000));
    auto names = [] {
        std::vector<std::string> n;
        for (const auto& info : ObjectFactory::instance().classesInCategory(kCategory))
            n.push_back(info.name);
        return n;
    };
    // b comes first with the highest merit; a and c tie at 0x200000 and keep the order in which
    // they were registered.
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a", "c"}));
    {
        // "Not installed" for the lifetime of the guard, then back in its old place.
        ScopedClassOverride removed(kA);
        // Hiding kA takes it out of both isRegistered and the category list; leaving the block
        // puts it back between b and c.
        EXPECT_FALSE(ObjectFactory::instance().isRegistered(kA));
        EXPECT_EQ(names(), (std::vector<std::string>{"b", "c"}));
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "a", "c"}));
    {
        // A fake in place of a real entry, then the real one again.
        ScopedClassOverride fake(greeterClass(kB, "fake", 0x600000));
        std::shared_ptr<IGreeter> g;
        ASSERT_EQ(CoCreateInstance(kB, g), S_OK);
        EXPECT_EQ(g->greet(), "fake");
    }
    std::shared_ptr<IGreeter> g;
    ASSERT_EQ(CoCreateInstance(kB, g), S_OK);
    EXPECT_EQ(g->greet(), "b");
}

TEST(ObjectFactory, CreatorsMayCreateFurtherObjects) {
    ScopedClassOverride a(greeterClass(kA, "inner", 0));
    ScopedClassOverride b(ClassInfo{kB, "outer", {}, 0, []() -> std::shared_ptr<IUnknown> {
                                        std::shared_ptr<IGreeter> inner;
                                        // A creator may call CoCreateInstance itself; when the
                                        // inner object can't be made it returns null, which the
                                        // outer call reports as E_FAIL.
                                        if (FAILED(CoCreateInstance(kA, inner)))
                                            return nullptr;
                                        return std::make_shared<Greeter>("outer+" + inner->greet());
                                    }});
    std::shared_ptr<IGreeter> g;
    ASSERT_EQ(CoCreateInstance(kB, g), S_OK);
    EXPECT_EQ(g->greet(), "outer+inner");
    // Hiding kA makes the nested creation fail, so creating kB now gives E_FAIL.
    ScopedClassOverride gone(kA);
    EXPECT_EQ(CoCreateInstance(kB, g), E_FAIL);
}
