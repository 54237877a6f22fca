# Who publishes the tool and under what terms: the one place the Windows version block, the
# Debian packaging and the AppStream data take these from. The addresses are placeholders until
# a publisher sets real ones.
set(TOBRIK_VERSION 1.0.0)
set(TOBRIK_PUBLISHER "Tobrik Studio")
set(TOBRIK_COPYRIGHT "Copyright (c) 2026 Tobrik Studio")
set(TOBRIK_LICENSE MIT)
set(TOBRIK_MAINTAINER "Tobrik Studio <maintainer@tobrik.invalid>")
