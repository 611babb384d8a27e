package movra.bench;

import java.time.Instant;

/** Prints the wall-clock time at which main was entered, in microseconds since the epoch, and returns. */
public final class StartTime {
    private StartTime() {}

    public static void main(String[] args) {
        Instant now = Instant.now();
        System.out.println(now.getEpochSecond() * 1_000_000L + now.getNano() / 1_000);
    }
}
