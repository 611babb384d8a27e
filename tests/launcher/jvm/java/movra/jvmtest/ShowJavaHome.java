package movra.jvmtest;

// Prints which Java runs it, so a test can see the VM the launcher chose.
public final class ShowJavaHome {
    public static void main(String[] args) {
        System.out.println("java.home=" + System.getProperty("java.home"));
        System.out.println("java.version=" + System.getProperty("java.version"));
    }
}
