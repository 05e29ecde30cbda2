/*
 * Creates the server first, since the client needs its port, and on teardown drops the client
 * before the server.
 */
#include "server_fixture.h"

namespace testsupport {

void ServerFixture::startServer(app::Settings settings, const platform::Clock* clock,
                                const edition::Edition& edition) {
    server = std::make_unique<TestServer>(std::move(settings), clock, "", edition);
    client = server->client();
}

void ServerFixture::TearDown() {
    client.reset();
    server.reset();
}

}  // namespace testsupport
