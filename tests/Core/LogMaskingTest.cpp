#include "VellicorApp/Core/LogMasking.hpp"

#include "VellicorApp/Core/Logger.hpp"

#include "tests/Shell/AppTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace vellicor;

namespace {

TEST(LogMasking, MasksEveryTokenFormAndLeavesTheRestExact) {
    const struct {
        const char* name;
        std::string line;
        std::string expected;
    } cases[] = {
        {"no token: unchanged", "AppCoordinator: [AppUICoordinator] Completed. Error: N/A",
         "AppCoordinator: [AppUICoordinator] Completed. Error: N/A"},
        {"empty line", "", ""},
        {"sid query item", "Handling https://c.test/s/?sid=00D%2521AQ&x=1", "Handling https://c.test/s/?sid=***&x=1"},
        {"access_token item, last in the line", "https://c.test/cb#state=1&access_token=abc.def",
         "https://c.test/cb#state=1&access_token=***"},
        {"refresh_token item in a form body", "grant_type=refresh_token&refresh_token=r3fr+sh/==&client_id=x",
         "grant_type=refresh_token&refresh_token=***&client_id=x"},
        {"name in capitals", "?SID=abc", "?SID=***"},
        {"longer names are other items", "?tsid=abc&sidebar=1&sid_x=2", "?tsid=abc&sidebar=1&sid_x=2"},
        {"empty value stays", "?sid=&a=1", "?sid=&a=1"},
        {"front door: the whole query",
         "Handling https://c.test/gate/entry.vx?sid=tok%252Den&returnTo=https://c.test/s/&display=touch now",
         "Handling https://c.test/gate/entry.vx?*** now"},
        {"front door without query", "https://c.test/gate/entry.vx failed", "https://c.test/gate/entry.vx failed"},
        {"front door encoded inside another URL",
         "https://c.test/s/login/?ec=302&startAt=https%3A%2F%2Fc.test%2Fgate%2Fentry.vx%3Fsid%3Dtok%26returnTo%3D%252Fs%26display%3Dtouch&x=1",
         "https://c.test/s/login/?ec=302&startAt=https%3A%2F%2Fc.test%2Fgate%2Fentry.vx%3F***&x=1"},
        {"front door encoded twice",
         "u=a%253Fb%253Dentry.vx%253Fsid%253Dtok%2526x%253D1%26y%3D2&z=3",
         "u=a%253Fb%253Dentry.vx%253F***%26y%3D2&z=3"},
        {"sid encoded once, ends at its own encoded &", "startAt=%2Fs%3Fsid%3Dtok%2521en%26next%3D1&x=1",
         "startAt=%2Fs%3Fsid%3D***%26next%3D1&x=1"},
        {"sid encoded twice", "a=%253Fsid%253Dtok%252521en%2526b%253D1", "a=%253Fsid%253D***%2526b%253D1"},
        {"bearer header", "Authorization: Bearer 00D!AQ.abc, Accept: */*", "Authorization: Bearer ***, Accept: */*"},
        {"bearer in lower case at the end", "header bearer abc", "header bearer ***"},
        {"the word bearer without a value", "Bearer", "Bearer"},
        {"JSON token fields", R"({"accessToken": "a\"b", "userId": "005", "refresh_token":"r"})",
         R"({"accessToken": "***", "userId": "005", "refresh_token":"***"})"},
        {"session cookie", "Cookie: sid=web-session; other=1", "Cookie: sid=***; other=1"},
        {"several in one line", "?sid=a&access_token=b&refresh_token=c&ok=d", "?sid=***&access_token=***&refresh_token=***&ok=d"},
        {"non-ASCII text around", "Seite ?sid=ä€ öffnen", "Seite ?sid=*** öffnen"},
        {"percent at the very end", "sid%", "sid%"},
        {"encoded equals without value", "sid%3D", "sid%3D"},
        // The forms of tokens, codes and session ids that reach logs in other clothes.
        {"token query item", "GET https://c.test/s/?token=abc123&x=1", "GET https://c.test/s/?token=***&x=1"},
        {"authorisation code", "https://c.test/cb?code=aPrx.1!&state=xyz", "https://c.test/cb?code=***&state=xyz"},
        {"csrf_token form field", "csrf_token=Zm9v%2B&name=x", "csrf_token=***&name=x"},
        {"csrfToken JSON key", R"({"csrfToken":"abc","ok":1})", R"({"csrfToken":"***","ok":1})"},
        {"token JSON key", R"({"token" : "abc"})", R"({"token" : "***"})"},
        {"escaped JSON", R"(body: "{"accessToken":"abc.def","userId":"005"}")",
         R"(body: "{"accessToken":"***","userId":"005"}")"},
        {"JSON escaped twice", R"({\"refreshToken\": \"r1\"})", R"({\"refreshToken\": \"***\"})"},
        {"percent-encoded JSON", "state=%7B%22accessToken%22%3A%22abc%22%2C%22x%22%3A1%7D",
         "state=%7B%22accessToken%22%3A%22***%22%2C%22x%22%3A1%7D"},
        {"percent-encoded JSON with blanks", "%7B%22csrfToken%22%3A%20%22abc%22%7D",
         "%7B%22csrfToken%22%3A%20%22***%22%7D"},
        {"JSON percent-encoded twice", "%257B%2522sid%2522%253A%2522abc%2522%257D",
         "%257B%2522sid%2522%253A%2522***%2522%257D"},
        {"escaped JSON percent-encoded", "%7B%5C%22token%5C%22%3A%5C%22abc%5C%22%7D",
         "%7B%5C%22token%5C%22%3A%5C%22***%5C%22%7D"},
        {"encoded bearer", "h=Authorization%3A%20Bearer%20abc.def%26x%3D1&y=2",
         "h=Authorization%3A%20Bearer%20***%26x%3D1&y=2"},
        {"bearer after a plus", "h=Bearer+abc&x=1", "h=Bearer+***&x=1"},
        {"bearer in escaped JSON", R"({"Authorization":"Bearer abc"})", R"({"Authorization":"Bearer ***"})"},
        {"cookie name prefixes", "Cookie: __Host-sid=abc; __Secure-token=def; other=1",
         "Cookie: __Host-sid=***; __Secure-token=***; other=1"},
        {"query inside escaped JSON", R"("url":"https://c.test/?token=abc")", R"("url":"https://c.test/?token=***")"},
        // Words that only look like the names stay.
        {"code and token words", "error code 5, errorCode=7, codes=1, token_type=x, tokens: 3",
         "error code 5, errorCode=7, codes=1, token_type=x, tokens: 3"},
        {"JSON error code and token type", R"({"code": "E42", "token_type":"Bearer"})",
         R"({"code": "E42", "token_type":"Bearer"})"},
        {"a quote that opens no value", R"({"sid": 5, "token"})", R"({"sid": 5, "token"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(maskingTokens(c.line), c.expected);
    }
}

TEST(LogMasking, AppendingKeepsWhatIsAlreadyThere) {
    std::string line = "CommunityHybridViewModel: ";
    appendMaskingTokens(line, "Handling https://c.test/s/?sid=abc&x=1");
    EXPECT_EQ(line, "CommunityHybridViewModel: Handling https://c.test/s/?sid=***&x=1");
    appendMaskingTokens(line, " and no token");
    EXPECT_EQ(line, "CommunityHybridViewModel: Handling https://c.test/s/?sid=***&x=1 and no token");
}

TEST(LogMasking, HostileLinesTakeLinearTime) {
    // Runs that make a backtracking matcher try every split: many encoded
    // levels, many names without values, endless bearer blanks.
    const std::string lines[] = {
        "%" + std::string(200000, '2') + "sid",
        std::string(100000, 's') + "sid%25" + std::string(100000, '%'),
        [] { std::string s; for (int i = 0; i < 40000; ++i) s += "%2525sid"; return s; }(),
        "Bearer" + std::string(200000, ' '),
        [] { std::string s; for (int i = 0; i < 40000; ++i) s += "entry.vx"; return s; }(),
        // Escaped and encoded quotes: long runs of backslashes after names and inside values.
        "\"accessToken" + std::string(200000, '\\'),
        "sid" + [] { std::string s; for (int i = 0; i < 60000; ++i) s += "%5C"; return s; }(),
        "\\\"sid\\\":\\\"" + std::string(200000, '\\') + "x",
        [] { std::string s; for (int i = 0; i < 20000; ++i) s += "\\\"token\\\":"; return s; }(),
        "%22csrfToken%22%3A%22" + [] { std::string s; for (int i = 0; i < 60000; ++i) s += "%25"; return s; }(),
        "Bearer" + [] { std::string s; for (int i = 0; i < 60000; ++i) s += "%20"; return s; }(),
        [] { std::string s; for (int i = 0; i < 40000; ++i) s += "__Host-code"; return s; }(),
    };
    for (const auto& line : lines) {
        const auto start = std::chrono::steady_clock::now();
        const auto masked = maskingTokens(line);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_LE(masked.size(), line.size() + 3);
    }
}

TEST(LogMasking, TheLoggerWritesMaskedLines) {
    Logger::error("WebView failed to load https://c.test/gate/entry.vx?sid=secret-token&returnTo=%2F", "HybridViewModel");
    Logger::info("Handling https://c.test/s/page?access_token=secret-token#x", "CommunityHybridViewModel");
    const auto text = platform::LogSink::readAll(Logger::kComponentName).value_or("");
    EXPECT_EQ(text.find("secret-token"), std::string::npos) << text;
    const auto lines = apptest::appLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "HybridViewModel: WebView failed to load https://c.test/gate/entry.vx?***");
    EXPECT_EQ(lines[1].text, "CommunityHybridViewModel: Handling https://c.test/s/page?access_token=***#x");
}

TEST(LogMasking, EveryTokenFormIsMaskedInTheLogFile) {
    const std::string lines[] = {
        "Loading https://c.test/s/?token=SECRET-1&x=1",
        "Callback https://c.test/cb?code=SECRET-2&state=s",
        "Posting csrf_token=SECRET-3&name=x",
        R"(Answer {"csrfToken":"SECRET-4"})",
        R"(Body "{"accessToken":"SECRET-5"}")",
        "Redirect state=%7B%22refreshToken%22%3A%22SECRET-6%22%7D",
        "Header h=Authorization%3A%20Bearer%20SECRET-7%26x",
        "Cookie: __Host-sid=SECRET-8; other=1",
        "Cookie: a=1; __Secure-sid=SECRET-9",
    };
    for (const auto& line : lines) Logger::info(line, "LogMaskingTest");
    const auto text = platform::LogSink::readAll(Logger::kComponentName).value_or("");
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(apptest::appLogLines().size(), std::size(lines));
}

TEST(LogMasking, AddressesAreLoggedAsOriginPathAndParameterNames) {
    const struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://c.test/s/page", "https://c.test/s/page"},
        {"https://c.test/s/?token=a&code=b&flag", "https://c.test/s/?token&code&flag"},
        {"https://c.test/cb#access_token=a&state=b", "https://c.test/cb#access_token&state"},
        {"https://user:secret@c.test:8443/a%20b/?x=1#y", "https://c.test:8443/a%20b/?x#y"},
        {"https://[::1]:8080/p?q=1", "https://[::1]:8080/p?q"},
        {"https://c.test/s/?", "https://c.test/s/?"},
        {"https://c.test/s/?=v&&k=", "https://c.test/s/?&&k"},
        {"about:blank", "about:blank"},
        {"mailto:a@c.test?body=secret", "mailto:a@c.test?body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto url = platform::Url::parse(c.url);
        ASSERT_TRUE(url);
        EXPECT_EQ(loggableAddress(*url), c.logged);
    }
}

} // namespace
