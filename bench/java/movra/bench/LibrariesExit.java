package movra.bench;

/** Runs Libraries, then prints on standard error the microseconds since the epoch at which main returns. */
public final class LibrariesExit {
    private LibrariesExit() {}

    public static void main(String[] args) {
        Libraries.main(args);
        java.time.Instant now = java.time.Instant.now();
        System.err.println(now.getEpochSecond() * 1000000L + now.getNano() / 1000);
    }
}
