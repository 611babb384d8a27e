# Sourced by the cases that run qomcmd as another user (played with setpriv), whose programs must be reachable
# to that user: the build may lie where only its owner can enter, such as a clone in /root.
#
# reachable_copy FOLDER PROGRAM: copies the program and the libvrk.so beside it into FOLDER (mode 0755), sets
# program to the copy and points LD_LIBRARY_PATH at FOLDER, so the copy loads the copied library.
reachable_copy() {
    mkdir -p -m 755 "$1"
    cp "$2" "$(dirname "$2")/libvrk.so" "$1/"
    program=$1/$(basename "$2")
    export LD_LIBRARY_PATH=$1
}
