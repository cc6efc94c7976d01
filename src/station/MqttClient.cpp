/*
 * Holds a station's connection to its MQTT broker, trying again after growing waits until the
 * station finishes or another instance puts it out. create() prepares the library's client; run()
 * then repeats connectOnce(), pumpUntilDown() and waitBeforeRetry(), and the connect, message and
 * acknowledgement callbacks arrive from inside its network loop. After the broker accepts,
 * onConnect() asks for the essential subscriptions, and once they are granted ready() does the
 * rest and sends what was kept meanwhile. mutex_ guards the state of the connection attempt,
 * sentMutex_ the message ids and the kept messages; handlers are called with neither held, so a
 * handler may publish.
 */
#include "station/MqttClient.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mqtt_protocol.h>
#include <mosquitto.h>
#include <random>
#include <thread>

#include "station/MosquittoLibrary.h"

namespace korvan::station {
namespace {

// Upper limit of the doubling wait between attempts: 1, 2, 4, 8, 16, 32, then 60 seconds.
constexpr std::chrono::seconds kMaxDelay{60};
// After finish(), how long pumpUntilDown() still waits for acknowledgements of messages already
// sent.
constexpr std::chrono::seconds kFinishTime{3};
// One round of the network loop blocks at most this long, so finish() and putOut() are noticed
// soon even on a silent connection.
constexpr int kLoopTimeoutMs = 100;
// The will's payload. send() and onMessage() compare with it too, so the station's own goodbye
// must be spelled exactly like this.
constexpr const char* kOffline = "offline";
// A broker that takes the connection but never answers it: given up after this long (or the
// keepalive, when that is shorter), and said so.
constexpr std::chrono::seconds kAnswerTime{10};
// A result of our own, passed from pumpUntilDown() through run() to failureText() beside the
// library's codes.
constexpr int kNoAnswer = -1;
// Beyond this many kept messages the newest are dropped; those already waiting keep their place.
constexpr std::size_t kMaxPending = 10000;

// A fresh random id for each client. It tells this instance from another one running under the
// same station name.
std::string newInstanceId()
{
    std::random_device random;
    // Two 32-bit numbers at eight hex digits each make 16 characters, and one more for the
    // terminating zero.
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", random(), random());
    return text;
}

}  // namespace

// Returns a client that is configured but not connected, or the text of the first step that
// failed. Connecting is left to run(), so an unreachable broker is no error here.
std::variant<std::unique_ptr<MqttClient>, std::string> MqttClient::create(StationSettings& settings,
                                                                           const std::string& willTopic,
                                                                           std::vector<Subscription> subscriptions,
                                                                           Handlers handlers)
{
    auto loaded = loadMosquitto();
    if (auto* error = std::get_if<std::string>(&loaded))
        return *error;
    const MosquittoLibrary& mq = *std::get<const MosquittoLibrary*>(loaded);
    std::string instance = newInstanceId();
    // The random part keeps two stations of the same name from sharing a client id. With equal ids
    // the broker would drop the older connection, both would reconnect in turn, and neither would
    // learn why.
    const std::string id = "korvan-" + settings.station + "-" + instance.substr(0, 8);
    mosquitto* mosq = mq.mosquitto_new(id.c_str(), true, nullptr);
    if (!mosq)
        return std::string("cannot make an MQTT client: ") + std::strerror(errno);
    // From here the client owns mosq, so every later return with an error also destroys the
    // library's handle.
    std::unique_ptr<MqttClient> client(new MqttClient(mq, mosq, std::move(instance), settings, willTopic,
                                                       std::move(subscriptions), std::move(handlers)));

    // Empty text stands for success. Each step below runs only while the error is still empty, so
    // the first failure is the one reported.
    auto check = [&mq](int rc, const char* what) -> std::string {
        return rc == MOSQ_ERR_SUCCESS ? std::string() : std::string(what) + ": " + mq.mosquitto_strerror(rc);
    };
    std::string error = check(mq.mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, client->version_),
                              "the MQTT version");
    // Messages may be published from other threads while run() drives the loop itself. The library
    // starts no thread of its own here and has to be told that it is called from several.
    if (error.empty())
        error = check(mq.mosquitto_threaded_set(mosq, true), "threads");
    // Must be set before connecting, because the will travels in the CONNECT packet. It is
    // retained and at QoS 1, so those who subscribe later also see that the station is gone.
    if (error.empty())
        error = check(mq.mosquitto_will_set_v5(mosq, willTopic.c_str(), static_cast<int>(std::strlen(kOffline)),
                                            kOffline, 1, true, nullptr),
                      "the last will");
    if (error.empty() && !settings.username.empty())
        error = check(mq.mosquitto_username_pw_set(mosq, settings.username.c_str(),
                                                settings.password.empty() ? nullptr : settings.password.c_str()),
                      "the user name and password");
    // The library has its own copy by now, so the password is wiped from the settings. Overwriting
    // comes before clear(), which would set the size to 0 and leave the characters in memory. The
    // same settings therefore cannot supply the password to a second client.
    explicit_bzero(settings.password.data(), settings.password.size());
    settings.password.clear();
    if (error.empty() && settings.tls()) {
        // The client certificate and key are optional: an empty setting becomes a null pointer,
        // not an empty path.
        error = check(mq.mosquitto_tls_set(mosq, settings.caFile.c_str(), nullptr,
                                        settings.certFile.empty() ? nullptr : settings.certFile.c_str(),
                                        settings.keyFile.empty() ? nullptr : settings.keyFile.c_str(), nullptr),
                      "TLS (ca_file, cert_file, key_file)");
        // The 1 demands that the broker's certificate be verified; the two null pointers leave the
        // TLS version and the ciphers at the library's defaults.
        if (error.empty())
            error = check(mq.mosquitto_tls_opts_set(mosq, 1, nullptr, nullptr), "TLS");
    }
    if (!error.empty())
        return error;
    return client;
}

// Auto starts with MQTT 5 and is the one setting under which run() may change version_ later; with
// the others the version stays as chosen here.
MqttClient::MqttClient(const MosquittoLibrary& mq, mosquitto* mosq, std::string instance, const StationSettings& settings,
                       const std::string& willTopic, std::vector<Subscription> subscriptions, Handlers handlers)
    : mq_(mq),
      mosq_(mosq),
      host_(settings.host),
      port_(settings.port),
      keepalive_(settings.keepalive),
      addresses_(settings.addresses),
      maxPacketSize_(settings.maxPacketSize),
      mayFallBack_(settings.protocol == MqttProtocol::Auto),
      version_(settings.protocol == MqttProtocol::V311 ? MQTT_PROTOCOL_V311 : MQTT_PROTOCOL_V5),
      username_(settings.username),
      station_(settings.station),
      subscriptions_(std::move(subscriptions)),
      handlers_(std::move(handlers)),
      instance_(std::move(instance)),
      instanceTopic_("korvan/" + settings.station + "/instance"),
      willTopic_(willTopic)
{
    // The callbacks are static and find their object through this pointer, so the client must stay
    // at one address for its whole life; create() hands it out in a unique_ptr.
    mq_.mosquitto_user_data_set(mosq_, this);
    mq_.mosquitto_connect_v5_callback_set(mosq_, onConnect);
    mq_.mosquitto_message_v5_callback_set(mosq_, onMessage);
    mq_.mosquitto_publish_v5_callback_set(mosq_, onPublish);
    mq_.mosquitto_subscribe_v5_callback_set(mosq_, onSubscribe);
    mq_.mosquitto_log_callback_set(mosq_, onLog);
}

// run() uses the handle until it returns, so it must have returned before the client is destroyed.
MqttClient::~MqttClient() { mq_.mosquitto_destroy(mosq_); }

// Without a connection, a retained message is not kept: it passes on to send(), which drops it.
void MqttClient::publish(const std::string& topic, const std::string& payload, bool retain)
{
    if (!retain && keepForLater({topic, payload, {}, false}))
        return;
    send(topic, payload, retain, nullptr);
}

// Before the broker has accepted the connection nothing can go out (a PUBLISH ahead of its
// answer is a protocol error). What is retained the station publishes anew at every
// connection; results and answers are kept (a bounded number) and go once it is up.
bool MqttClient::keepForLater(Pending message)
{
    // False tells the caller to send the message now. True means it has been dealt with, either
    // queued or, with the queue full, dropped.
    if (linkUp_)
        return false;
    std::lock_guard lock(sentMutex_);
    if (pending_.size() < kMaxPending)
        pending_.push_back(std::move(message));
    return true;
}

// Like publish(), but never retained, and with the asker's correlation data attached so that it
// can match the answer to its request.
void MqttClient::respond(const std::string& topic, const std::string& payload, const std::string& correlation)
{
    if (keepForLater({topic, payload, correlation, true}))
        return;
    mosquitto_property* props = nullptr;
    if (!correlation.empty())
        mq_.mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlation.data(),
                                          static_cast<std::uint16_t>(correlation.size()));
    send(topic, payload, false, props);
    // The library copies the properties into its packet, so they remain ours to free whether or
    // not the publish succeeded. An empty list is fine here.
    mq_.mosquitto_property_free_all(&props);
}

// The single way out for messages. The library's result is not passed on: a failed publish is
// simply not counted as in flight.
void MqttClient::send(const std::string& topic, const std::string& payload, bool retain, const mosquitto_property* props)
{
    if (putOut_ || !linkUp_)
        return;
    // Notes that the station says goodbye on purpose. Without this, onMessage() would take the
    // echo of its own offline for a dead instance's will and answer it with online.
    if (topic == willTopic_ && payload == kOffline)
        leaving_ = true;
    // The acknowledgement can come before the library returns: the id is noted first.
    std::lock_guard lock(sentMutex_);
    int mid = 0;
    const int rc = mq_.mosquitto_publish_v5(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                        payload.data(), 1, retain, props);
    if (rc == MOSQ_ERR_SUCCESS) {
        // Counted so that a finishing client can wait for acknowledgements; the topic is stored so
        // that onPublish() can name it if the broker refuses.
        ++inFlight_;
        publishing_[mid] = topic;
    }
}

// Blocks until finish() or putOut(), so it needs a thread that can wait. Each round is one attempt
// with the life of the connection it yields, followed by a verdict on why it ended.
void MqttClient::run()
{
    const std::string broker = host_ + ":" + std::to_string(port_);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (finishing_)
                return;
            // Cleared before each attempt: the verdict below reads these fields and must not see
            // what an earlier connection left.
            accepted_ = false;
            refusal_ = 0;
            lastError_.clear();
        }
        handlers_.status("connecting to " + broker);
        const int rc = connectOnce();
        // rc says whether a connection was opened at all, ended why it is over. When opening
        // failed, both are the same code.
        const int ended = rc == MOSQ_ERR_SUCCESS ? pumpUntilDown() : rc;
        // From here until the next accepted connection, results and answers are queued instead of
        // sent.
        linkUp_ = false;
        if (putOut_)
            return;

        std::string line;
        bool fellBack = false;
        {
            std::lock_guard lock(mutex_);
            if (finishing_)
                return;
            // An accepted connection ends the series of failures, so the next wait is short again
            // even if the earlier ones had grown to a minute.
            if (accepted_)
                delay_ = std::chrono::seconds(1);
            // A broker of 3.1.1 only answers MQTT 5 with "unsupported protocol version", and
            // some (aedes) close the connection so fast that the answer is lost.
            const bool unanswered = rc == MOSQ_ERR_SUCCESS && !accepted_ && refusal_ == 0;
            // Once MQTT 3.1.1 has worked, the version is certain: a later connection lost before
            // an answer does not lead back to MQTT 5.
            if (accepted_ && version_ == MQTT_PROTOCOL_V311)
                settled_ = true;
            // Counts unanswered MQTT 5 attempts in a row; anything else sets it to 0. One may be a
            // broker just restarting, so only the second leads to 3.1.1: the first gives 1 and the
            // usual wait, the next gives 2 and the change. An explicit refusal of the version
            // changes it at once.
            unansweredV5_ = unanswered && version_ == MQTT_PROTOCOL_V5 ? unansweredV5_ + 1 : 0;
            if (mayFallBack_ && version_ == MQTT_PROTOCOL_V5 &&
                (refusal_ == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || unansweredV5_ >= 2)) {
                version_ = MQTT_PROTOCOL_V311;
                // The library keeps its own setting of the version, which has to change together
                // with version_.
                mq_.mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
                fellBack = true;
                line = "the broker " + broker +
                       (unanswered ? " closed the connection without answering MQTT 5" : " does not speak MQTT 5") +
                       ": MQTT 3.1.1 from now on (protocol = \"3.1.1\" in [mqtt] starts with it)";
            } else if (mayFallBack_ && version_ == MQTT_PROTOCOL_V311 && !settled_ && unanswered) {
                // Not the version, then: MQTT 5 again, after the usual wait.
                version_ = MQTT_PROTOCOL_V5;
                mq_.mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
                line = "lost the connection to the broker " + broker + " before it answered, in MQTT 3.1.1 too: " +
                       failureText(ended);
            } else if (refusal_ != 0)
                line = "the broker " + broker + " refused the connection: " +
                       (version_ == MQTT_PROTOCOL_V5 ? mq_.mosquitto_reason_string(refusal_)
                                                     : mq_.mosquitto_connack_string(refusal_));
            else if (accepted_)
                line = "lost the connection to the broker " + broker + ": " + failureText(ended);
            else  // the library's keepalive may end an unanswered connection before our own wait
                line = "cannot connect to the broker " + broker + ": " +
                       failureText(ended == MOSQ_ERR_KEEPALIVE ? kNoAnswer : ended);
        }
        if (fellBack) {
            handlers_.say(line);
            continue;  // at once, in the other version
        }
        line += "; next try in " + std::to_string(delay_.count()) + " s";
        handlers_.say(line);
        handlers_.status(line);
        waitBeforeRetry();
    }
}

// Opens the connection and sends CONNECT. Success does not yet mean that the broker accepts; that
// comes later, in onConnect().
int MqttClient::connectOnce()
{
    // MQTT 3.1.1 has no properties: its CONNECT cannot say the maximum.
    mosquitto_property* properties = nullptr;
    int rc = version_ != MQTT_PROTOCOL_V5 ? MOSQ_ERR_SUCCESS
                                          : mq_.mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE,
                                                                             static_cast<std::uint32_t>(maxPacketSize_));
    if (rc == MOSQ_ERR_SUCCESS) {
        // Without configured addresses the host name is used. Otherwise the addresses are tried in
        // order until one connects, and if none does, the result of the last one is returned.
        if (addresses_.empty())
            rc = mq_.mosquitto_connect_bind_v5(mosq_, host_.c_str(), port_, keepalive_, nullptr, properties);
        for (const std::string& address : addresses_) {
            rc = mq_.mosquitto_connect_bind_v5(mosq_, address.c_str(), port_, keepalive_, nullptr, properties);
            if (rc == MOSQ_ERR_SUCCESS)
                break;
        }
    }
    mq_.mosquitto_property_free_all(&properties);
    return rc;
}

// Drives the network until the connection ends or the client should leave. Returns the library's
// error, kNoAnswer, or success after a deliberate goodbye.
int MqttClient::pumpUntilDown()
{
    std::chrono::steady_clock::time_point deadline{};
    // With a keepalive of 5 seconds the broker has 5 seconds to answer, with 60 it has 10.
    const auto answerBy = std::chrono::steady_clock::now() + std::min<std::chrono::seconds>(kAnswerTime, std::chrono::seconds(keepalive_));
    for (;;) {
        const int rc = mq_.mosquitto_loop(mosq_, kLoopTimeoutMs, 1);
        if (rc != MOSQ_ERR_SUCCESS)
            return rc;
        bool leave = putOut_;
        {
            std::lock_guard lock(mutex_);
            // Applies only while the broker has neither accepted nor refused. A finishing client
            // is left to the branch below, which leaves at once when not accepted.
            if (!accepted_ && refusal_ == 0 && !finishing_ && std::chrono::steady_clock::now() >= answerBy) {
                mq_.mosquitto_disconnect(mosq_);
                return kNoAnswer;
            }
            if (finishing_) {
                const auto now = std::chrono::steady_clock::now();
                // The zero time point means not set yet: the grace period starts at the first
                // round that sees finishing_, not when the connection began.
                if (deadline == std::chrono::steady_clock::time_point{})
                    deadline = now + kFinishTime;
                // Any one of these is enough: never accepted, nothing left to acknowledge, or the
                // grace period over.
                leave = leave || !accepted_ || inFlight_.load() <= 0 || now >= deadline;
            }
        }
        if (leave) {
            // A clean DISCONNECT: the broker then drops the will, the station said offline itself.
            // Written out without reading any more: a message read now could end the
            // connection before the DISCONNECT goes, and the broker would send the will.
            mq_.mosquitto_disconnect(mosq_);
            // At most 100 rounds with 10 ms between them, about a second, and ended earlier by the
            // first result other than success.
            for (int i = 0; i < 100 && mq_.mosquitto_loop_write(mosq_, 1) == MOSQ_ERR_SUCCESS; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return MOSQ_ERR_SUCCESS;
        }
    }
}

void MqttClient::waitBeforeRetry()
{
    std::unique_lock lock(mutex_);
    // finish() cuts the wait short. The condition is checked under mutex_, so a finish() just
    // before the wait is not missed.
    wake_.wait_for(lock, delay_, [this] { return finishing_; });
    // Doubled after the wait, so the time announced in the message is the one actually waited.
    delay_ = std::min(delay_ * 2, kMaxDelay);
}

// Only asks run() to end and returns at once. It wakes a wait between attempts; an open connection
// notices the flag in its next loop round.
void MqttClient::finish()
{
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_all();
}

// With mutex_ held.
std::string MqttClient::failureText(int rc) const
{
    std::string text;
    if (rc == kNoAnswer)
        text = "it took the connection but did not answer it within " +
               std::to_string(std::min<long long>(kAnswerTime.count(), keepalive_)) + " s (is it an MQTT broker?)";
    else if (rc == MOSQ_ERR_KEEPALIVE)
        text = "it stopped answering (nothing within the keepalive time)";
    else if (rc == MOSQ_ERR_ERRNO)
        text = std::strerror(errno);
    else if (rc == MOSQ_ERR_TLS)
        text = "TLS failed";
    else if (rc == MOSQ_ERR_OVERSIZE_PACKET)
        text = "a packet was larger than max_packet_size allows";
    else
        text = mq_.mosquitto_strerror(rc);
    // The library's last warning or error of this attempt often says more than the code, as with a
    // TLS failure.
    if (!lastError_.empty())
        text += " (" + lastError_ + ")";
    return text;
}

// The broker's answer to CONNECT. A refusal is only noted here, for run() to report once the
// connection has ended.
void MqttClient::onConnect(mosquitto*, void* self, int rc, int, const mosquitto_property*)
{
    auto* client = static_cast<MqttClient*>(self);
    {
        std::lock_guard lock(client->mutex_);
        if (rc != 0) {
            client->refusal_ = rc;
            return;
        }
        client->accepted_ = true;
    }
    client->linkUp_ = true;
    {
        std::lock_guard lock(client->sentMutex_);
        client->publishing_.clear();  // a new session: the old ids mean nothing now
        client->subscribing_.clear();
        client->awaited_ = 0;
    }
    const std::string broker = client->host_ + ":" + std::to_string(client->port_);
    client->handlers_.say("connected to the broker " + broker);
    client->handlers_.status("connected to " + broker);
    // The commands first: nothing is published before the broker grants them (a broker that
    // closes the connection at a refused publish, as aedes does, would hide the refusal).
    for (const Subscription& subscription : client->subscriptions_)
        if (subscription.essential)
            client->subscribe(subscription);
    bool none = false;
    {
        std::lock_guard lock(client->sentMutex_);
        none = client->awaited_ == 0;
    }
    // Without an essential subscription under way no grant will come to start ready(), so it is
    // called here.
    if (none)
        client->ready();
}

void MqttClient::subscribe(const Subscription& subscription)
{
    // MQTT 5 keeps the retain flag of live messages, so that a retained command is seen for
    // one, and spares the station its own messages.
    const int options = version_ == MQTT_PROTOCOL_V5 ? MQTT_SUB_OPT_NO_LOCAL | MQTT_SUB_OPT_RETAIN_AS_PUBLISHED : 0;
    std::lock_guard lock(sentMutex_);
    int mid = 0;
    if (mq_.mosquitto_subscribe_v5(mosq_, &mid, subscription.topic.c_str(), 1, options, nullptr) == MOSQ_ERR_SUCCESS) {
        // Noted under the lock held since before the call, so that onSubscribe() finds the id
        // however fast the grant comes.
        subscribing_[mid] = subscription;
        if (subscription.essential)
            ++awaited_;
    }
}

// The commands granted: the instance id, the other subscriptions, and the station's own
// messages of a new connection.
void MqttClient::ready()
{
    // Left before its subscription, so that what that brings back is this instance's own id.
    send(instanceTopic_, instance_, true, nullptr);
    subscribe({instanceTopic_, false});
    for (const Subscription& subscription : subscriptions_)
        if (!subscription.essential)
            subscribe(subscription);
    handlers_.connected();
    // Watched after the station's own online: an offline there while it runs is the will of
    // an instance gone (put out, or dead and only now found so by the broker).
    subscribe({willTopic_, false});
    std::vector<Pending> kept;
    {
        std::lock_guard lock(sentMutex_);
        // Swapped out under the lock and sent without it, since respond() and publish() take
        // sentMutex_ themselves. If the connection drops meanwhile, the remaining messages are
        // queued again.
        kept.swap(pending_);
    }
    for (const Pending& message : kept) {
        if (message.response)
            respond(message.topic, message.payload, message.correlation);
        else
            publish(message.topic, message.payload, false);
    }
}

// Messages on the station's own two topics, the will's and the instance's, are dealt with here and
// not passed on; the others go to the message handler with their sender and answer topic.
void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property* props)
{
    auto* client = static_cast<MqttClient*>(self);
    if (client->putOut_)
        return;
    // A broker that does not keep to the station's maximum packet size (MQTT 3.1.1 has none).
    if (message->payloadlen < 0 || static_cast<std::size_t>(message->payloadlen) > client->maxPacketSize_) {
        client->handlers_.say("dropped a message of " + std::to_string(message->payloadlen) +
                              " bytes, larger than max_packet_size (" + std::to_string(client->maxPacketSize_) + ")");
        return;
    }
    if (message->topic && client->willTopic_ == message->topic) {
        const std::string_view said(static_cast<const char*>(message->payload),
                                    message->payload ? static_cast<std::size_t>(message->payloadlen) : 0);
        // The retained offline of a gone instance would show this running station as offline, so
        // online is put back over it.
        if (said == kOffline && !client->leaving_)
            client->send(client->willTopic_, "online", true, nullptr);
        return;
    }
    if (message->topic && client->instanceTopic_ == message->topic) {
        const std::string_view id(static_cast<const char*>(message->payload),
                                  message->payload ? static_cast<std::size_t>(message->payloadlen) : 0);
        // The instance that connected last stays: when B starts beside A, B leaves its id on the
        // topic, A receives an id not its own and puts itself out. Its own id coming back and an
        // empty payload change nothing.
        if (!id.empty() && id != client->instance_)
            client->putOut();
        return;
    }
    // The publisher's name, from its user property "client" (MQTT 5), the first one given.
    std::string sender;
    char* name = nullptr;
    char* value = nullptr;
    for (const mosquitto_property* p =
             client->mq_.mosquitto_property_read_string_pair(props, MQTT_PROP_USER_PROPERTY, &name, &value, false);
         p; p = client->mq_.mosquitto_property_read_string_pair(p, MQTT_PROP_USER_PROPERTY, &name, &value, true)) {
        // The library allocates both strings for each property, so each round frees them, also
        // those that do not match.
        if (sender.empty() && name && value && std::strcmp(name, "client") == 0)
            sender = value;
        std::free(name);
        std::free(value);
        name = value = nullptr;
    }
    // Where the publisher wants the answer, and what to send back with it (MQTT 5).
    std::string responseTopic;
    if (char* topic = nullptr; client->mq_.mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &topic, false)) {
        responseTopic = topic ? topic : "";
        std::free(topic);
    }
    std::string correlation;
    void* data = nullptr;
    std::uint16_t length = 0;
    if (client->mq_.mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &length, false)) {
        correlation.assign(static_cast<const char*>(data), length);
        std::free(data);
    }
    const std::string_view payload = message->payload ? std::string_view(static_cast<const char*>(message->payload),
                                                                          static_cast<std::size_t>(message->payloadlen))
                                                      : std::string_view();
    Message received{message->topic, payload, message->retain, sender};
    received.responseTopic = responseTopic;
    received.correlation = correlation;
    // Tells the handler whether the retain flag can be relied on: under MQTT 3.1.1 a broker
    // delivers live messages with the flag cleared, even if they were published as retained.
    received.retainFlagKept = client->version_ == MQTT_PROTOCOL_V5;
    client->handlers_.message(received);
}

void MqttClient::onPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*)
{
    auto* client = static_cast<MqttClient*>(self);
    int count = client->inFlight_.load();
    // Lowers the count by one but never below 0, even if another thread changes it in between.
    while (count > 0 && !client->inFlight_.compare_exchange_weak(count, count - 1)) {
    }
    std::string topic;
    {
        std::lock_guard lock(client->sentMutex_);
        const auto found = client->publishing_.find(mid);
        if (found == client->publishing_.end())
            return;
        topic = std::move(found->second);
        client->publishing_.erase(found);
    }
    // In MQTT 5, reason codes from 128 upwards are failures; lower ones, such as no matching
    // subscribers, are not worth a message.
    if (reason >= 128)
        client->refused(topic, "a publish to", client->mq_.mosquitto_reason_string(reason), false);
}

void MqttClient::onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted, const mosquitto_property*)
{
    auto* client = static_cast<MqttClient*>(self);
    Subscription subscription;
    {
        std::lock_guard lock(client->sentMutex_);
        const auto found = client->subscribing_.find(mid);
        if (found == client->subscribing_.end())
            return;
        subscription = std::move(found->second);
        client->subscribing_.erase(found);
    }
    // MQTT 3.1.1 says only "failure" (128); MQTT 5 gives a reason.
    if (count >= 1 && granted[0] >= 128) {
        // Returns without lowering awaited_, so after a refused essential subscription ready() is
        // not reached on this connection.
        client->refused(subscription.topic, "the subscription to",
                        granted[0] == 128 ? "refused" : client->mq_.mosquitto_reason_string(granted[0]),
                        subscription.essential);
        return;
    }
    if (!subscription.essential)
        return;
    bool all = false;
    {
        std::lock_guard lock(client->sentMutex_);
        // With two essential subscriptions the first grant leaves 1 and the second 0, which starts
        // ready().
        all = --client->awaited_ == 0;
    }
    if (all)
        client->ready();
}

// Tells each refusal once in the client's life, not again at every reconnection. The key joins the
// kind and the topic, so a refused publish and a refused subscription on one topic are both told.
void MqttClient::refused(const std::string& topic, const std::string& what, const std::string& reason, bool essential)
{
    {
        std::lock_guard lock(sentMutex_);
        if (!refusedTopics_.insert(what + topic).second)
            return;
    }
    const std::string user = username_.empty() ? "a client without a username" : "the user \"" + username_ + "\"";
    const std::string line = "the broker refused " + what + " " + topic + " (" + reason + "): check that its ACL lets " +
                             user + " read and write korvan/" + station_ + "/# and homeassistant/+/korvan_" +
                             station_ + "/# (as a rule, the username is the station's name)";
    if (essential)
        handlers_.fatal(line + "; without its commands the station cannot work");
    else
        handlers_.say(line);
}

void MqttClient::putOut()
{
    // The exchange lets only the first call report, however many foreign ids arrive. After it,
    // send() and onMessage() do nothing more and run() ends.
    if (putOut_.exchange(true))
        return;  // the network loop disconnects cleanly (no will: the other instance is online)
    handlers_.fatal("another station named " + station_ + " connected to the broker: one name serves one station, so "
                    "this one stops and leaves it to the other (each station needs a name of its own, station in "
                    "[mqtt])");
}

void MqttClient::onLog(mosquitto*, void* self, int level, const char* text)
{
    // The level is a bit mask; notices and debug output are ignored. Only the latest text is kept,
    // for failureText().
    if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)) || !text)
        return;
    auto* client = static_cast<MqttClient*>(self);
    std::lock_guard lock(client->mutex_);
    client->lastError_ = text;
}

}  // namespace korvan::station
