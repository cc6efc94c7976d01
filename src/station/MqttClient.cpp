#include "station/MqttClient.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <mqtt_protocol.h>
#include <mosquitto.h>

#include "station/MosquittoLibrary.h"

namespace korvan::station {
namespace {

constexpr std::chrono::seconds kMaxDelay{60};
constexpr std::chrono::seconds kFinishTime{3};
constexpr int kLoopTimeoutMs = 100;
constexpr const char* kOffline = "offline";
// A broker that takes the connection but never answers it: given up after this long (or the
// keepalive, when that is shorter), and said so.
constexpr std::chrono::seconds kAnswerTime{10};
constexpr int kNoAnswer = -1;

}  // namespace

std::variant<std::unique_ptr<MqttClient>, std::string> MqttClient::create(StationSettings& settings,
                                                                           const std::string& willTopic,
                                                                           const std::string& subscription,
                                                                           Handlers handlers)
{
    auto loaded = loadMosquitto();
    if (auto* error = std::get_if<std::string>(&loaded))
        return *error;
    const MosquittoLibrary& mq = *std::get<const MosquittoLibrary*>(loaded);
    const std::string id = "korvan-" + settings.station;
    mosquitto* mosq = mq.mosquitto_new(id.c_str(), true, nullptr);
    if (!mosq)
        return std::string("cannot make an MQTT client: ") + std::strerror(errno);
    std::unique_ptr<MqttClient> client(new MqttClient(mq, mosq, settings, subscription, std::move(handlers)));

    auto check = [&mq](int rc, const char* what) -> std::string {
        return rc == MOSQ_ERR_SUCCESS ? std::string() : std::string(what) + ": " + mq.mosquitto_strerror(rc);
    };
    std::string error = check(mq.mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5), "MQTT 5");
    if (error.empty())
        error = check(mq.mosquitto_threaded_set(mosq, true), "threads");
    if (error.empty())
        error = check(mq.mosquitto_will_set_v5(mosq, willTopic.c_str(), static_cast<int>(std::strlen(kOffline)),
                                            kOffline, 1, true, nullptr),
                      "the last will");
    if (error.empty() && !settings.username.empty())
        error = check(mq.mosquitto_username_pw_set(mosq, settings.username.c_str(),
                                                settings.password.empty() ? nullptr : settings.password.c_str()),
                      "the user name and password");
    explicit_bzero(settings.password.data(), settings.password.size());
    settings.password.clear();
    if (error.empty() && settings.tls()) {
        error = check(mq.mosquitto_tls_set(mosq, settings.caFile.c_str(), nullptr,
                                        settings.certFile.empty() ? nullptr : settings.certFile.c_str(),
                                        settings.keyFile.empty() ? nullptr : settings.keyFile.c_str(), nullptr),
                      "TLS (ca_file, cert_file, key_file)");
        if (error.empty())
            error = check(mq.mosquitto_tls_opts_set(mosq, 1, nullptr, nullptr), "TLS");
    }
    if (!error.empty())
        return error;
    return client;
}

MqttClient::MqttClient(const MosquittoLibrary& mq, mosquitto* mosq, const StationSettings& settings,
                       std::string subscription, Handlers handlers)
    : mq_(mq),
      mosq_(mosq),
      host_(settings.host),
      port_(settings.port),
      keepalive_(settings.keepalive),
      addresses_(settings.addresses),
      maxPacketSize_(settings.maxPacketSize),
      subscription_(std::move(subscription)),
      handlers_(std::move(handlers))
{
    mq_.mosquitto_user_data_set(mosq_, this);
    mq_.mosquitto_connect_v5_callback_set(mosq_, onConnect);
    mq_.mosquitto_message_v5_callback_set(mosq_, onMessage);
    mq_.mosquitto_publish_callback_set(mosq_, onPublish);
    mq_.mosquitto_log_callback_set(mosq_, onLog);
}

MqttClient::~MqttClient() { mq_.mosquitto_destroy(mosq_); }

void MqttClient::publish(const std::string& topic, const std::string& payload, bool retain)
{
    const int rc = mq_.mosquitto_publish_v5(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                        payload.data(), 1, retain, nullptr);
    if (rc == MOSQ_ERR_SUCCESS)
        ++inFlight_;
}

void MqttClient::run()
{
    const std::string broker = host_ + ":" + std::to_string(port_);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (finishing_)
                return;
            accepted_ = false;
            refusal_ = 0;
            lastError_.clear();
        }
        handlers_.status("connecting to " + broker);
        const int rc = connectOnce();
        const int ended = rc == MOSQ_ERR_SUCCESS ? pumpUntilDown() : rc;

        std::string line;
        {
            std::lock_guard lock(mutex_);
            if (finishing_)
                return;
            if (accepted_)
                delay_ = std::chrono::seconds(1);
            if (refusal_ != 0)
                line = "the broker " + broker + " refused the connection: " + mq_.mosquitto_reason_string(refusal_);
            else if (accepted_)
                line = "lost the connection to the broker " + broker + ": " + failureText(ended);
            else  // the library's keepalive may end an unanswered connection before our own wait
                line = "cannot connect to the broker " + broker + ": " +
                       failureText(ended == MOSQ_ERR_KEEPALIVE ? kNoAnswer : ended);
        }
        line += "; next try in " + std::to_string(delay_.count()) + " s";
        handlers_.say(line);
        handlers_.status(line);
        waitBeforeRetry();
    }
}

int MqttClient::connectOnce()
{
    mosquitto_property* properties = nullptr;
    int rc = mq_.mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE,
                                              static_cast<std::uint32_t>(maxPacketSize_));
    if (rc == MOSQ_ERR_SUCCESS) {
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

int MqttClient::pumpUntilDown()
{
    std::chrono::steady_clock::time_point deadline{};
    const auto answerBy = std::chrono::steady_clock::now() + std::min<std::chrono::seconds>(kAnswerTime, std::chrono::seconds(keepalive_));
    for (;;) {
        const int rc = mq_.mosquitto_loop(mosq_, kLoopTimeoutMs, 1);
        if (rc != MOSQ_ERR_SUCCESS)
            return rc;
        bool leave = false;
        {
            std::lock_guard lock(mutex_);
            if (!accepted_ && refusal_ == 0 && !finishing_ && std::chrono::steady_clock::now() >= answerBy) {
                mq_.mosquitto_disconnect(mosq_);
                return kNoAnswer;
            }
            if (finishing_) {
                const auto now = std::chrono::steady_clock::now();
                if (deadline == std::chrono::steady_clock::time_point{})
                    deadline = now + kFinishTime;
                leave = !accepted_ || inFlight_.load() <= 0 || now >= deadline;
            }
        }
        if (leave) {
            // A clean DISCONNECT: the broker then drops the will, the station said offline itself.
            mq_.mosquitto_disconnect(mosq_);
            for (int i = 0; i < 10 && mq_.mosquitto_loop(mosq_, kLoopTimeoutMs, 1) == MOSQ_ERR_SUCCESS; ++i) {
            }
            return MOSQ_ERR_SUCCESS;
        }
    }
}

void MqttClient::waitBeforeRetry()
{
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, delay_, [this] { return finishing_; });
    delay_ = std::min(delay_ * 2, kMaxDelay);
}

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
    if (!lastError_.empty())
        text += " (" + lastError_ + ")";
    return text;
}

void MqttClient::onConnect(mosquitto* mosq, void* self, int rc, int, const mosquitto_property*)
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
    client->mq_.mosquitto_subscribe_v5(mosq, nullptr, client->subscription_.c_str(), 1, MQTT_SUB_OPT_NO_LOCAL | MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
    const std::string broker = client->host_ + ":" + std::to_string(client->port_);
    client->handlers_.say("connected to the broker " + broker);
    client->handlers_.status("connected to " + broker);
    client->handlers_.connected();
}

void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property* props)
{
    auto* client = static_cast<MqttClient*>(self);
    // A broker that does not keep to the station's maximum packet size (MQTT 3.1.1 has none).
    if (message->payloadlen < 0 || static_cast<std::size_t>(message->payloadlen) > client->maxPacketSize_) {
        client->handlers_.say("dropped a message of " + std::to_string(message->payloadlen) +
                              " bytes, larger than max_packet_size (" + std::to_string(client->maxPacketSize_) + ")");
        return;
    }
    // The publisher's name, from its user property "client" (MQTT 5), the first one given.
    std::string sender;
    char* name = nullptr;
    char* value = nullptr;
    for (const mosquitto_property* p =
             client->mq_.mosquitto_property_read_string_pair(props, MQTT_PROP_USER_PROPERTY, &name, &value, false);
         p; p = client->mq_.mosquitto_property_read_string_pair(p, MQTT_PROP_USER_PROPERTY, &name, &value, true)) {
        if (sender.empty() && name && value && std::strcmp(name, "client") == 0)
            sender = value;
        std::free(name);
        std::free(value);
        name = value = nullptr;
    }
    const std::string_view payload = message->payload ? std::string_view(static_cast<const char*>(message->payload),
                                                                          static_cast<std::size_t>(message->payloadlen))
                                                      : std::string_view();
    client->handlers_.message({message->topic, payload, message->retain, sender});
}

void MqttClient::onPublish(mosquitto*, void* self, int)
{
    auto* client = static_cast<MqttClient*>(self);
    int count = client->inFlight_.load();
    while (count > 0 && !client->inFlight_.compare_exchange_weak(count, count - 1)) {
    }
}

void MqttClient::onLog(mosquitto*, void* self, int level, const char* text)
{
    if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)) || !text)
        return;
    auto* client = static_cast<MqttClient*>(self);
    std::lock_guard lock(client->mutex_);
    client->lastError_ = text;
}

}  // namespace korvan::station
