// The fake server itself: the agent's side of the protocol, which the game (and not the launcher) speaks.

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <httplib.h>

#include "fake_auth_server.hpp"
#include "lib/base64.hpp"

namespace quarn {
namespace {

using nlohmann::json;

// Verifies a Base64 signature over value with the PEM public key, using SHA-1 through OpenSSL's
// one-shot digest verify. A bad Base64 text, an unreadable key or a failed check all give false
// rather than an error.
bool signature_holds(const std::string& public_pem, const std::string& value, const std::string& signature_b64) {
    auto signature = base64_decode(signature_b64);
    if (!signature) return false;
    BIO* bio = BIO_new_mem_buf(public_pem.data(), static_cast<int>(public_pem.size()));
    // The memory BIO only wraps the PEM text while it is parsed, so it is freed right after,
    // whether or not a key came out.
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Both calls must return exactly 1. The && skips the verify when init fails, and the context
    // and key are freed on either path.
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                               reinterpret_cast<const unsigned char*>(value.data()), value.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

TEST(FakeAuthServer, SpeaksTheAgentsSideOfTheProtocol) {
    // The --user switch seeds one account at startup as username:password:profile name, so the
    // test needs no add_user call.
    test::FakeAuthServer server({"--user", "steve@example.com:pw:Steve"});
    httplib::Client http("127.0.0.1", server.port());
    http.set_read_timeout(20);
    const std::string api = "/authlib-injector";
    // Every POST sends its body as JSON under the shared prefix, and a missing response is
    // reported with the path that failed.
    auto post = [&](const std::string& path, const json& body) {
        auto r = http.Post(api + path, body.dump(), "application/json");
        EXPECT_TRUE(r) << path;
        return r;
    };

    auto signed_in = post("/authserver/authenticate", {{"username", "steve@example.com"}, {"password", "pw"},
                                                       {"agent", {{"name", "Minecraft"}, {"version", 1}}}});
    ASSERT_EQ(signed_in->status, 200);
    json tokens = json::parse(signed_in->body);
    const json profile = tokens["selectedProfile"];
    EXPECT_EQ(profile["name"], "Steve");
    // Only the id's length of 32 is pinned, not its content.
    EXPECT_EQ(profile["id"].get<std::string>().size(), 32u);
    // The same user with a wrong password is refused with 403, and no agent field is needed to
    // reach that answer.
    EXPECT_EQ(post("/authserver/authenticate", {{"username", "steve@example.com"}, {"password", "no"}})->status, 403);

    EXPECT_EQ(post("/authserver/validate", {{"accessToken", tokens["accessToken"]}})->status, 204);
    // Refresh hands out a new access token and retires the old one: the token that validated with
    // 204 just above is refused with 403 afterwards.
    auto refreshed = post("/authserver/refresh", {{"accessToken", tokens["accessToken"]}});
    ASSERT_EQ(refreshed->status, 200);
    std::string fresh = json::parse(refreshed->body)["accessToken"];
    auto stale = post("/authserver/validate", {{"accessToken", tokens["accessToken"]}});
    EXPECT_EQ(stale->status, 403);
    EXPECT_EQ(json::parse(stale->body)["errorMessage"], "Invalid token.");

    // Joining a server, then the server's check, with signed properties the metadata's key verifies.
    EXPECT_EQ(post("/sessionserver/session/minecraft/join",
                   {{"accessToken", fresh}, {"selectedProfile", profile["id"]}, {"serverId", "s1"}})->status, 204);
    // hasJoined is looked up by profile name plus the serverId given at join. Another name with
    // the same serverId answers 204 with nothing joined.
    auto joined = http.Get(api + "/sessionserver/session/minecraft/hasJoined?username=Steve&serverId=s1");
    ASSERT_EQ(joined->status, 200);
    // The root metadata carries the PEM public key under signaturePublickey, and every property
    // from hasJoined must verify against it.
    auto meta = http.Get(api + "/");
    ASSERT_EQ(meta->status, 200);
    std::string pem = json::parse(meta->body)["signaturePublickey"];
    json properties = json::parse(joined->body)["properties"];
    ASSERT_FALSE(properties.empty());
    for (const auto& p : properties)
        EXPECT_TRUE(signature_holds(pem, p["value"], p["signature"])) << p["name"];
    EXPECT_EQ(http.Get(api + "/sessionserver/session/minecraft/hasJoined?username=Alex&serverId=s1")->status, 204);

    // Fetched with no query, the profile's properties carry no signature field, unlike the ones
    // from hasJoined.
    auto unsigned_profile = http.Get(api + "/sessionserver/session/minecraft/profile/" + profile["id"].get<std::string>());
    ASSERT_EQ(unsigned_profile->status, 200);
    const json unsigned_properties = json::parse(unsigned_profile->body)["properties"];
    ASSERT_FALSE(unsigned_properties.empty());
    for (const auto& p : unsigned_properties) EXPECT_FALSE(p.contains("signature"));

    // Uploads are judged as the protocol asks: the bearer token, then a PNG of a texture's size.
    const std::string upload = api + "/api/user/profile/" + profile["id"].get<std::string>() + "/skin";
    // The file is only the eight PNG signature bytes, with nothing after them.
    httplib::MultipartFormDataItems tiny = {{"file", std::string("\x89PNG\r\n\x1a\n", 8), "texture.png", "image/png"}};
    // Without the Authorization header the upload is refused with 401, before the file is judged.
    EXPECT_EQ(http.Put(upload, tiny)->status, 401);
    httplib::Headers bearer = {{"Authorization", "Bearer " + fresh}};
    auto refused = http.Put(upload, bearer, tiny);
    // With the bearer token, the same file gets past authorisation and is refused by the file
    // check with 400.
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(json::parse(refused->body)["errorMessage"], "File is not a PNG image.");
    // Deleting the skin on the same path with the token answers 204.
    EXPECT_EQ(http.Delete(upload, bearer)->status, 204);
}

}  // namespace
}  // namespace quarn
