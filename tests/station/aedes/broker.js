// Node-RED's embedded broker for the station's tests: aedes, which speaks MQTT 3.1.1 only,
// on 127.0.0.1:PORT. With USERS (a JSON file of {"user": "password"}) it asks for a password
// and lets each user read and write only korvan/USER/# and homeassistant/+/korvan_USER/#,
// as the README's mosquitto ACL does (the user homeassistant: everything).
//
//   node broker.js PORT [USERS]
'use strict'
const fs = require('fs')
const net = require('net')
const aedes = require('aedes')()

const [port, usersFile] = process.argv.slice(2)
const users = usersFile ? JSON.parse(fs.readFileSync(usersFile, 'utf8')) : null

function allowed (client, topic) {
  if (!users) return true
  const user = client.korvanUser
  if (user === 'homeassistant') return true
  const levels = topic.split('/')
  return (levels[0] === 'korvan' && levels[1] === user) ||
    (levels[0] === 'homeassistant' && levels[2] === 'korvan_' + user) ||
    topic === 'homeassistant/status'
}

aedes.authenticate = (client, username, password, done) => {
  if (!users) return done(null, true)
  const ok = username !== undefined && users[username] !== undefined && password &&
    password.toString() === users[username]
  if (ok) client.korvanUser = username
  done(ok ? null : Object.assign(new Error('bad user name or password'), { returnCode: 4 }), ok)
}
aedes.authorizePublish = (client, packet, done) => {
  done(!client || allowed(client, packet.topic) ? null : new Error('not authorised'))
}
aedes.authorizeSubscribe = (client, sub, done) => {
  done(null, allowed(client, sub.topic) ? sub : null)
}

net.createServer(aedes.handle).listen(Number(port), '127.0.0.1', () => {
  console.log('aedes ' + require('aedes/package.json').version + ' on 127.0.0.1:' + port)
})
process.on('SIGTERM', () => aedes.close(() => process.exit(0)))
