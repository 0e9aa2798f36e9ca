// tobrel-test-service: the local HTTPS stand-in for the Twitter service and
// the further destinations, for trying the program offline and for the
// end-to-end tests.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bluesky_stand_in.h"
#include "common/scrambling.h"
#include "mastodon_stand_in.h"
#include "misskey_stand_in.h"
#include "test_service.h"

namespace {

const char Usage[] =
    "Usage: tobrel-test-service [options]\n"
    "\n"
    "A local HTTPS stand-in for the Twitter service on 127.0.0.1. It serves\n"
    "/oauth/request_token, /oauth/authorize (a page showing the PIN),\n"
    "/oauth/access_token, /1.1/statuses/update.json,\n"
    "/1.1/statuses/update_with_media.json, /1.1/help/configuration.json and\n"
    "/1.1/statuses/home_timeline.json, checks the OAuth 1.0a signature of every\n"
    "request, and prints each request it receives as one JSON line.\n"
    "Paths under /moved/ answer like the same path without that prefix, without\n"
    "a signature check (targets for redirect:/moved/...).\n"
    "It stands in for Misskey (/api/drive/files/create, /api/notes/create,\n"
    "/api/i, /api/users/notes), Mastodon (/api/v2/media, /api/v1/media/ID,\n"
    "/api/v1/statuses, /api/v1/accounts/verify_credentials) and Bluesky\n"
    "(/xrpc/com.atproto.server.createSession and refreshSession,\n"
    "/xrpc/com.atproto.repo.uploadBlob, createRecord and listRecords) as well,\n"
    "with the token, handle and app password it prints.\n"
    "It speaks TLS 1.2 only, with a certificate made at start.\n"
    "\n"
    "Options:\n"
    "  --port N              listen on port N (default: any free port)\n"
    "  --folder DIR          write the generated certificate files into DIR\n"
    "                        (default: a temporary folder removed at exit)\n"
    "  --cert FILE --key FILE --ca FILE\n"
    "                        use this server certificate, key and authority\n"
    "                        instead of generated ones\n"
    "  --tls13-only          accept TLS 1.3 only (the client must then fail)\n"
    "  --consumer-key KEY    the application key the service accepts\n"
    "  --consumer-secret S   the application secret the service accepts\n"
    "  --pin PIN             the PIN shown on the authorise page\n"
    "  --answer PATH=HOW     answer requests to PATH differently; HOW is one of\n"
    "                        a status number (e.g. 503), delay:MS, redirect:URL,\n"
    "                        no-secret, odd-token, huge:BYTES, empty, reset,\n"
    "                        took:STATUS (make the post, then answer STATUS),\n"
    "                        took:silent (make the post, then hold the answer\n"
    "                        for 60 s), trickle:MS (one byte every MS);\n"
    "                        may be given more than once\n"
    "  --refuse-duplicates   refuse a post whose text repeats an earlier one,\n"
    "                        as X does (403)\n"
    "  --record FILE         append each request as a JSON line to FILE\n"
    "  --write-ini FILE      write a Tobrel.ini for this service into FILE\n"
    "                        (only when FILE does not exist yet)\n"
    "  --no-tokens           leave the access token out of that Tobrel.ini, so\n"
    "                        that the PIN authorisation can be tried\n"
    "  --destinations        switch Misskey, Mastodon and Bluesky on in that\n"
    "                        Tobrel.ini, pointed at this service\n"
    "  --quiet               do not print the requests\n"
    "  --help                show this text\n"
    "\n"
    "At start it prints the port, the authority file (CAFile), the PIN, a valid\n"
    "access token and the settings for the [Service] section of Tobrel.ini,\n"
    "then the line READY. It runs until interrupted (Ctrl+C or SIGTERM).\n";

// Moves i onto the option's value so the loop skips it. When the value is missing it names the
// option, and the caller exits with status 2.
bool TakeValue(int argc, char** argv, int& i, std::string& value) {
    if (i + 1 >= argc) {
        std::cerr << "tobrel-test-service: " << argv[i] << " needs a value\n";
        return false;
    }
    value = argv[++i];
    return true;
}

// The three further destinations, all served by this service.
struct TStandIns {
    explicit TStandIns(tobrel::test::TTestService& service)
        : Misskey(service), Mastodon(service), Bluesky(service) {}
    tobrel::test::TMisskeyStandIn Misskey;
    tobrel::test::TMastodonStandIn Mastodon;
    tobrel::test::TBlueskyStandIn Bluesky;
};

// Builds the three destination sections with CRLF line ends. Tokens and the app password pass
// through tobrel::Encrypt, while host and handle stay plain. enabled changes only the Enabled
// values, so the printed settings show these sections even without --destinations.
std::string DestinationsText(const tobrel::test::TTestService& service, const TStandIns& standIns,
                             bool enabled) {
    const std::string on = enabled ? "1" : "0";
    return "[Misskey]\r\nEnabled=" + on + "\r\nHost=" + service.Host() +
           "\r\nToken=" + tobrel::Encrypt(standIns.Misskey.Token()) +
           "\r\nVisibility=public\r\n\r\n[Mastodon]\r\nEnabled=" + on +
           "\r\nHost=" + service.Host() +
           "\r\nToken=" + tobrel::Encrypt(standIns.Mastodon.Token()) +
           "\r\nVisibility=public\r\n\r\n[Bluesky]\r\nEnabled=" + on +
           "\r\nHost=" + service.Host() + "\r\nHandle=" + standIns.Bluesky.Handle() +
           "\r\nAppPassword=" + tobrel::Encrypt(standIns.Bluesky.AppPassword()) + "\r\n\r\n";
}

// Without tokens the [MainForm] section stays empty. The access token is written plainly and its
// secret encrypted; likewise ConsumerKey is written plainly and ConsumerSecret encrypted.
std::string IniText(const tobrel::test::TTestService& service, bool withTokens) {
    const auto& options = service.Options();
    std::string text = "[MainForm]\r\n";
    if (withTokens) {
        text += "AccessToken=" + service.AccessToken() + "\r\n";
        text += "AccessTokenSecret=" + tobrel::Encrypt(service.AccessTokenSecret()) + "\r\n";
    }
    text += "\r\n[Service]\r\n";
    text += "ApiHost=" + service.Host() + "\r\n";
    text += "WebHost=" + service.Host() + "\r\n";
    text += "CAFile=" + service.CAFile() + "\r\n";
    text += "ConsumerKey=" + options.ConsumerKey + "\r\n";
    text += "ConsumerSecret=" + tobrel::Encrypt(options.ConsumerSecret) + "\r\n\r\n";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    tobrel::test::TTestServiceOptions options;
    options.Print = true;
    // Answers are kept in the order given and applied only once the service exists; the same path
    // may appear more than once.
    std::vector<std::pair<std::string, tobrel::test::TAnswer>> answers;
    std::string iniFile;
    bool withTokens = true;
    bool destinations = false;
    bool refuseDuplicates = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        } else if (arg == "--port") {
            if (!TakeValue(argc, argv, i, value))
                return 2;
            // stoi throws on text that does not start with a number, and -1 sends that case to the
            // same range error. Digits followed by other text still pass, so "80x" gives port 80.
            try {
                options.Port = std::stoi(value);
            } catch (...) {
                options.Port = -1;
            }
            if (options.Port < 0 || options.Port > 65535) {
                std::cerr << "tobrel-test-service: bad port " << value << "\n";
                return 2;
            }
        } else if (arg == "--folder") {
            if (!TakeValue(argc, argv, i, options.Folder))
                return 2;
        } else if (arg == "--cert") {
            if (!TakeValue(argc, argv, i, options.CertFile))
                return 2;
        } else if (arg == "--key") {
            if (!TakeValue(argc, argv, i, options.KeyFile))
                return 2;
        } else if (arg == "--ca") {
            if (!TakeValue(argc, argv, i, options.CAFile))
                return 2;
        } else if (arg == "--tls13-only") {
            options.Tls13Only = true;
        } else if (arg == "--consumer-key") {
            if (!TakeValue(argc, argv, i, options.ConsumerKey))
                return 2;
        } else if (arg == "--consumer-secret") {
            if (!TakeValue(argc, argv, i, options.ConsumerSecret))
                return 2;
        } else if (arg == "--pin") {
            if (!TakeValue(argc, argv, i, options.Pin))
                return 2;
        } else if (arg == "--record") {
            if (!TakeValue(argc, argv, i, options.RecordFile))
                return 2;
        } else if (arg == "--write-ini") {
            if (!TakeValue(argc, argv, i, iniFile))
                return 2;
        } else if (arg == "--no-tokens") {
            withTokens = false;
        } else if (arg == "--refuse-duplicates") {
            refuseDuplicates = true;
        } else if (arg == "--destinations") {
            destinations = true;
        } else if (arg == "--quiet") {
            options.Print = false;
        } else if (arg == "--answer") {
            if (!TakeValue(argc, argv, i, value))
                return 2;
            // The split is at the first '=', so the path cannot contain one but HOW can. Example:
            // "/1.1/statuses/update.json=503" gives that path with the answer parsed from "503";
            // the path must start with '/'.
            const auto eq = value.find('=');
            const auto answer = eq == std::string::npos
                                    ? std::nullopt
                                    : tobrel::test::TAnswer::Parse(value.substr(eq + 1));
            if (!answer || eq == 0 || value[0] != '/') {
                std::cerr << "tobrel-test-service: bad --answer " << value << "\n";
                return 2;
            }
            answers.emplace_back(value.substr(0, eq), *answer);
        } else {
            std::cerr << "tobrel-test-service: unknown option " << arg << "\n"
                      << "Try --help.\n";
            return 2;
        }
    }
    // --cert and --key come as a pair, and a certificate of one's own also needs --ca. --ca alone
    // passes this check.
    if (options.CertFile.empty() != options.KeyFile.empty() ||
        (!options.CertFile.empty() && options.CAFile.empty())) {
        std::cerr << "tobrel-test-service: --cert, --key and --ca go together\n";
        return 2;
    }
    // Checked before the service starts, so an existing file stops the program before any
    // certificate is made.
    if (!iniFile.empty() && std::filesystem::exists(iniFile)) {
        std::cerr << "tobrel-test-service: " << iniFile << " exists already; not overwritten\n";
        return 2;
    }

    // The signals end the wait below instead of the process.
    sigset_t signals;
    // Any threads started after this inherit the blocked mask, so the signal stays pending for the
    // sigwait below instead of reaching another thread.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        tobrel::test::TTestService service(options);
        for (const auto& [path, answer] : answers)
            service.SetAnswer(path, answer);
        service.SetRefuseDuplicates(refuseDuplicates);
        TStandIns standIns(service);

        if (!iniFile.empty()) {
            // Binary mode keeps the CRLF line ends as written; the destination sections are added
            // only with --destinations.
            std::ofstream out(iniFile, std::ios::binary);
            out << IniText(service, withTokens)
                << (destinations ? DestinationsText(service, standIns, true) : std::string());
            // The stream state after the writes shows whether opening or writing failed.
            if (!out) {
                std::cerr << "tobrel-test-service: cannot write " << iniFile << "\n";
                return 1;
            }
        }
        // READY comes last and is flushed by endl, so a test reading standard output knows that
        // every value above is complete.
        std::cout << "tobrel-test-service: listening on https://" << service.Host() << "\n"
                  << "Port=" << service.Port() << "\n"
                  << "CAFile=" << service.CAFile() << "\n"
                  << "PIN=" << service.Options().Pin << "\n"
                  << "AccessToken=" << service.AccessToken() << "\n"
                  << "AccessTokenSecret=" << service.AccessTokenSecret() << "\n"
                  << "MisskeyToken=" << standIns.Misskey.Token() << "\n"
                  << "MastodonToken=" << standIns.Mastodon.Token() << "\n"
                  << "BlueskyHandle=" << standIns.Bluesky.Handle() << "\n"
                  << "BlueskyAppPassword=" << standIns.Bluesky.AppPassword() << "\n"
                  << "\nSettings for Tobrel.ini:\n"
                  << IniText(service, withTokens)
                  << DestinationsText(service, standIns, destinations) << "READY" << std::endl;

        // Returns on SIGINT or SIGTERM, then stops the service before it is destroyed at the end
        // of the try block.
        int received = 0;
        sigwait(&signals, &received);
        service.Stop();
    } catch (const std::exception& e) {
        std::cerr << "tobrel-test-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
