/*
 * Feeds catalogue text straight to StoreCatalogue::parse and checks which kits come out and in
 * what form. The cases fall into three outcomes: a faulty field is emptied or cut while its kit
 * stays, a faulty kit is skipped while the rest stay, and a text of the wrong shape or nesting is
 * refused as a whole with an empty list. Most inputs come from the JSON builders in
 * StoreTestSupport.h; raw strings are used where the builders could not produce the oddity.
 */
#include "StoreTestSupport.h"

using namespace StoreTest;

namespace
{
    // Parses text that must be accepted. A refusal is recorded as a failure but does not end the
    // calling test, so callers check the size before they index the result.
    std::vector<StoreCatalogue::Kit> parsed (const juce::String& text)
    {
        std::vector<StoreCatalogue::Kit> kits;
        EXPECT_TRUE (StoreCatalogue::parse (text, kits)) << text.substring (0, 200);
        return kits;
    }

    // Counts from 0: the prefix "KIT " with a count of 3 gives KIT 0, KIT 1 and KIT 2.
    juce::StringArray numberedNames (const juce::String& prefix, int count)
    {
        juce::StringArray names;
        for (int i = 0; i < count; ++i)
            names.add (prefix + juce::String (i));
        return names;
    }
}

TEST (StoreParse, KeepsTheFirstFiftyAcceptedKits)
{
    const auto sixty = parsed (catalogueOf (numberedNames ("KIT ", 60)));
    EXPECT_EQ (namesOf (sixty), numberedNames ("KIT ", 50));

    // Skipped kits do not count towards the fifty.
    juce::StringArray kits { R"({"id": "x", "page": "https://store.example/x"})" };
    // With the nameless kit in front there are 51 entries; if it took up a place, KIT 49 would be
    // missing from the result.
    for (const auto& name : numberedNames ("KIT ", 50))
        kits.add (kitJson (name));
    const auto afterNameless = parsed (catalogueJson (kits));
    EXPECT_EQ (namesOf (afterNameless), numberedNames ("KIT ", 50));
}

TEST (StoreParse, PagesAndCoversMustBeSafeHttpsAddresses)
{
    // A page that fails the check drops the whole kit, while a cover that fails is emptied and the
    // kit stays. coverAfter is compared for kept kits, so it is blank in the other rows.
    struct Case
    {
        const char* page;
        const char* cover;
        bool kept;
        const char* coverAfter;
    };
    const Case cases[] = {
        { "HTTPS://STORE.EXAMPLE/KIT", "https://store.example/c.png", true, "https://store.example/c.png" },
        { "http://store.example/kit", "https://store.example/c.png", false, "" },
        { "https://store.example/a kit", "https://store.example/c.png", false, "" },
        { "https://store.example/$(touch /tmp/owned)", "https://store.example/c.png", false, "" },
        { "https://store.example/`id`", "https://store.example/c.png", false, "" },
        { "https://store.example/kit", "https://store.example/it's.png", true, "" },
        { "https://store.example/kit", "http://store.example/c.png", true, "" },
        { "https://store.example/kit", "https://store.example/$(id).png", true, "" },
        { "https://store.example/kit?ref=a&b=c#top", "", true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.page) + " / " + c.cover);
        const auto kits = parsed (catalogueJson ({ kitJson ("ONE", c.page, c.cover) }));
        ASSERT_EQ (kits.size(), c.kept ? 1u : 0u);
        if (c.kept)
        {
            // The page comes back exactly as written, capitals included.
            EXPECT_EQ (kits[0].page, juce::String (c.page));
            EXPECT_EQ (kits[0].cover, juce::String (c.coverAfter));
        }
    }
}

TEST (StoreParse, CutsTextsToTheirLengthsInCharacters)
{
    // The leading letter takes two bytes in UTF-8, so this is 45 characters in 46 bytes. A cut at
    // 40 bytes would leave 39 characters and fail the length check below.
    const juce::String name45 = juce::String::fromUTF8 ("\xc3\x89") + juce::String::repeatedString ("n", 44);
    const juce::String meta50 = juce::String::repeatedString ("m", 50);
    const juce::String price20 = juce::String::repeatedString ("9", 20);
    const juce::String id60 = juce::String::repeatedString ("i", 60);

    // Built by hand because kitJson fixes the id, meta and price. The juce::var made below takes
    // over the reference-counted object, so nothing deletes it here.
    auto* kit = new juce::DynamicObject();
    kit->setProperty ("id", id60);
    kit->setProperty ("name", name45);
    kit->setProperty ("meta", meta50);
    kit->setProperty ("price", price20);
    kit->setProperty ("page", "https://store.example/k");
    const auto kits = parsed (catalogueJson ({ juce::JSON::toString (juce::var (kit)) }));

    ASSERT_EQ (kits.size(), 1u);
    EXPECT_EQ (kits[0].name, name45.substring (0, 40));
    EXPECT_EQ (kits[0].name.length(), 40);
    EXPECT_EQ (kits[0].meta, meta50.substring (0, 40));
    EXPECT_EQ (kits[0].price, price20.substring (0, 16));
    // The id is not shortened, even at 60 characters.
    EXPECT_EQ (kits[0].id, id60);
}

TEST (StoreParse, ReadsProfilesAndTheNewFlag)
{
    // Eleven entries go in: one without a name, then P0 to P9. The nameless one is skipped without
    // using up a place and the list stops at eight, which leaves P0 to P7.
    juce::StringArray profiles { R"({"meta": "no name"})" };
    for (int i = 0; i < 10; ++i)
        profiles.add ("{\"name\": \"P" + juce::String (i) + "\", \"meta\": \"m" + juce::String (i)
                      + "\", \"cover\": \"" + (i == 1 ? "https://x/bad\\\\path.png" : "https://x/p.png") + "\"}");

    const juce::String text = R"({"format": 1, "kits": [
        {"id": "a", "name": "A", "page": "https://store.example/a", "new": true, "profiles": [)"
        + profiles.joinIntoString (",") + R"(]},
        {"id": "b", "name": "B", "page": "https://store.example/b", "new": "yes", "profiles": "none"}]})";

    const auto kits = parsed (text);
    ASSERT_EQ (kits.size(), 2u);
    EXPECT_TRUE (kits[0].isNew);
    // Only a real JSON true sets the flag; JUCE's own conversion to bool would read the string
    // "yes" as true.
    EXPECT_FALSE (kits[1].isNew);
    EXPECT_TRUE (kits[1].profiles.empty());

    ASSERT_EQ (kits[0].profiles.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (kits[0].profiles[(size_t) i].name, "P" + juce::String (i));
    EXPECT_EQ (kits[0].profiles[0].meta, "m0");
    EXPECT_EQ (kits[0].profiles[0].cover, "https://x/p.png");
    EXPECT_EQ (kits[0].profiles[1].cover, "");
}

TEST (StoreParse, RefusesWhatIsNotAFormatOneCatalogue)
{
    // The brackets balance, so the text stays well-formed JSON and its depth is what gets it
    // refused.
    const juce::String deep = juce::String::repeatedString ("[", 33) + juce::String::repeatedString ("]", 33);
    // The format must be the number 1: "1" and 1.5 would both become 1 in a loose conversion to
    // int. The kits must be present and an array.
    const char* const texts[] = { "", "[]", "not json", R"({"kits": []})", R"({"format": 2, "kits": []})",
                                  R"({"format": "1", "kits": []})", R"({"format": 1.5, "kits": []})",
                                  R"({"format": 1})", R"({"format": 1, "kits": {}})" };
    for (const auto* text : texts)
    {
        // Starts with one kit in the list, so the check for empty proves that a refused parse
        // clears what was there.
        std::vector<StoreCatalogue::Kit> kits { StoreCatalogue::Kit() };
        EXPECT_FALSE (StoreCatalogue::parse (text, kits)) << text;
        EXPECT_TRUE (kits.empty()) << text;
    }

    std::vector<StoreCatalogue::Kit> kits;
    EXPECT_FALSE (StoreCatalogue::parse (R"({"format": 1, "kits": [], "x": )" + deep + "}", kits));

    // Two million open brackets would overflow the parser's stack without the pre-scan.
    EXPECT_FALSE (StoreCatalogue::parse (juce::String::repeatedString ("[", 2000000), kits));

    // A catalogue without kits is valid: an empty list alone does not mean failure, the return
    // value does.
    EXPECT_TRUE (StoreCatalogue::parse (R"({"format": 1, "kits": []})", kits));
    EXPECT_TRUE (kits.empty());
}

// JUCE's parser also reads 'single-quoted' strings. A double quote inside one
// must not make the nesting scan treat the brackets after it as string text.
TEST (StoreParse, NestingBehindAnApostropheIsStillRefused)
{
    // As deep as the bracket run in the test above, so a scan that overlooks it would end in a
    // stack overflow, not just a failed expectation.
    const auto nested = juce::String::repeatedString ("[", 2000000);
    std::vector<StoreCatalogue::Kit> kits;
    EXPECT_FALSE (StoreCatalogue::parse (R"({"format": 1, "kits": ['"', )" + nested, kits));

    // An apostrophe inside a double-quoted string is ordinary text.
    ASSERT_TRUE (StoreCatalogue::parse (R"({"format": 1, "kits": [{"name": "Joe's kit", "page": "https://x/k"}]})", kits));
    // The lone apostrophe has no partner, so a scan that took it for an opening quote would read
    // the rest of the text as a string.
    ASSERT_EQ (kits.size(), 1u);
    EXPECT_EQ (kits[0].name, "Joe's kit");
}
