-- Server-to-server links of the tests: the peers named in "fixed_s2s_peers" (domain =
-- port) are reached on 127.0.0.1 at that port; no other domain is reachable, and no
-- resolver is ever asked, so nothing leaves the machine.
local service = require "net.resolvers.service";
local manual = require "net.resolvers.manual";

local peers = module:get_option("fixed_s2s_peers", {});

service.new = function (hostname, service_name, conn_type, extra)
	local port = peers[hostname];
	if service_name == "xmpp-server" and port then
		return manual.new({ { "tcp4", "127.0.0.1", port, extra } }, conn_type, extra);
	end
	return manual.new({}, conn_type, extra);
end
