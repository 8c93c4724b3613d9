// The unit of a precompiled header's own target (cmake/QuorvanePch.cmake); it holds nothing.
